// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The WAV header: WavLengthMs over a file that holds the input, in memory (a memfd is a regular
// file, as a WAV on disk is). A length is never negative and never more than the file's bytes
// could last at one byte a second; the descriptor's offset stays where it was.
#include <cstring>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

#include "FuzzCheck.h"
#include "platform/linux/sound/WavLength.h"

namespace {

int File() {
    static const int fd = [] {
        const int made = ::memfd_create("fuzz-wav", MFD_CLOEXEC);
        if (made < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return made;
    }();
    return fd;
}

// The length as the header gives it, read afresh from the bytes in memory: chunks from byte 12
// (at most 256 of them), each padded to an even length; the latest "fmt " gives the bytes a
// second takes, "data" the bytes to play, no more than the file holds from its body on.
std::optional<std::int64_t> Reference(const std::uint8_t* data, std::size_t size) {
    if (size < 12 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const bool big = std::memcmp(data, "RIFX", 4) == 0;
    if (!big && std::memcmp(data, "RIFF", 4) != 0)
        return std::nullopt;
    const auto number = [&](std::size_t at, int bytes) {
        unsigned __int128 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<unsigned __int128>(data[at + static_cast<std::size_t>(i)])
                     << (8 * (big ? bytes - 1 - i : i));
        return value;
    };
    unsigned __int128 perSecond = 0;
    unsigned __int128 at = 12;
    for (int chunk = 0; chunk < 256 && at + 8 <= size; ++chunk) {
        const auto head = static_cast<std::size_t>(at);
        const unsigned __int128 length = number(head + 4, 4);
        const unsigned __int128 body = at + 8;
        if (std::memcmp(data + head, "fmt ", 4) == 0) {
            if (length < 16 || body + 16 > size)
                return std::nullopt;
            const auto b = static_cast<std::size_t>(body);
            perSecond = number(b + 4, 4) * number(b + 2, 2) * ((number(b + 14, 2) + 7) / 8);
        } else if (std::memcmp(data + head, "data", 4) == 0) {
            if (perSecond == 0)
                return std::nullopt;
            const unsigned __int128 held = size - body;
            const unsigned __int128 bytes = length < held ? length : held;
            return static_cast<std::int64_t>((bytes * 1000 + perSecond - 1) / perSecond);
        }
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = File();
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    const off_t offset = static_cast<off_t>(size / 2);
    FUZZ_CHECK(::lseek(fd, offset, SEEK_SET) == offset);

    const auto ms = tallomir::WavLengthMs(fd);
    FUZZ_CHECK(::lseek(fd, 0, SEEK_CUR) == offset);
    FUZZ_CHECK(ms == Reference(data, size));
    if (!ms)
        return 0;
    FUZZ_CHECK(*ms >= 0);
    // The data chunk starts at byte 20 at the earliest, and a second takes at least one byte.
    FUZZ_CHECK(size >= 20 && *ms <= static_cast<std::int64_t>(size - 20) * 1000);
    FUZZ_CHECK(size >= 12 && std::memcmp(data + 8, "WAVE", 4) == 0 &&
               (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RIFX", 4) == 0));
    return 0;
}
