// The WAV header: WavLengthMs over a file that holds the input, in memory (a memfd is a regular
// file, as a WAV on disk is). A length is never negative and never more than the file's bytes
// could last at one byte a second; the descriptor's offset stays where it was.
#include <cstring>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = File();
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    const off_t offset = static_cast<off_t>(size / 2);
    FUZZ_CHECK(::lseek(fd, offset, SEEK_SET) == offset);

    const auto ms = tallomir::WavLengthMs(fd);
    FUZZ_CHECK(::lseek(fd, 0, SEEK_CUR) == offset);
    if (!ms)
        return 0;
    FUZZ_CHECK(*ms >= 0);
    // The data chunk starts at byte 20 at the earliest, and a second takes at least one byte.
    FUZZ_CHECK(size >= 20 && *ms <= static_cast<std::int64_t>(size - 20) * 1000);
    FUZZ_CHECK(size >= 12 && std::memcmp(data + 8, "WAVE", 4) == 0 &&
               (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RIFX", 4) == 0));
    return 0;
}
