// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/sound/WavLength.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tallomir {

namespace {

/// A header that lists more chunks than this before its data is not worth reading on.
constexpr int MostChunks = 256;

struct Reader {
    int fd;
    bool bigEndian = false;

    bool Read(std::int64_t offset, unsigned char* to, std::size_t size) const {
        return ::pread(fd, to, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    }
    std::uint32_t U32(const unsigned char* p) const {
        return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                            std::uint32_t{p[2]} << 8 | p[3])
                         : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                            std::uint32_t{p[1]} << 8 | p[0]);
    }
    std::uint32_t U16(const unsigned char* p) const {
        return bigEndian ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
    }
};

} // namespace

std::optional<std::int64_t> WavLengthMs(int fd) {
    struct stat file = {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))
        return std::nullopt;
    const std::int64_t fileSize = file.st_size;

    Reader reader{fd};
    std::array<unsigned char, 12> riff{};
    if (!reader.Read(0, riff.data(), riff.size()) || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    if (std::memcmp(riff.data(), "RIFX", 4) == 0)
        reader.bigEndian = true;
    else if (std::memcmp(riff.data(), "RIFF", 4) != 0)
        return std::nullopt;

    std::uint64_t bytesPerSecond = 0;
    std::int64_t offset = 12;
    for (int chunk = 0; chunk < MostChunks; ++chunk) {
        std::array<unsigned char, 8> head{};
        if (!reader.Read(offset, head.data(), head.size()))
            return std::nullopt;
        const std::uint32_t size = reader.U32(head.data() + 4);
        const std::int64_t body = offset + 8;
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            // format tag, channels, sample rate, byte rate, block align, bits per sample
            std::array<unsigned char, 16> format{};
            if (size < format.size() || !reader.Read(body, format.data(), format.size()))
                return std::nullopt;
            const std::uint64_t channels = reader.U16(format.data() + 2);
            const std::uint64_t rate = reader.U32(format.data() + 4);
            const std::uint64_t bits = reader.U16(format.data() + 14);
            bytesPerSecond = rate * channels * ((bits + 7) / 8);
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            if (bytesPerSecond == 0)
                return std::nullopt;
            // A data chunk that claims more than the file holds (cut off, or written while
            // recording with a size never filled in) plays what the file holds.
            const std::uint64_t bytes =
                std::min<std::uint64_t>(size, static_cast<std::uint64_t>(fileSize - body));
            return static_cast<std::int64_t>((bytes * 1000 + bytesPerSecond - 1) / bytesPerSecond);
        }
        offset = body + size + (size & 1); // chunks are padded to an even length
        if (offset >= fileSize)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tallomir
