/*
 * Answers registry calls for one key and one value with a byte counter summed from network
 * interface files. Opening hands out a number kept in open_, a query needs that number and
 * triggers a new walk through the root folder, and closing removes it. The walk picks the dial-up
 * links and adds up their counters; small helpers read and parse the files.
 */
#include "platform/linux/SysfsRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string_view>

namespace tallomir {

namespace {

constexpr int ArphrdPpp = 512;

// The text of a small regular file, at most limit bytes; nothing when it cannot be read. Never
// blocks: a FIFO or device put in the tree is refused.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO; the kind of file is checked
    // afterwards on the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string buffer(limit, '\0');
        std::size_t got = 0;
        // A read may return less than asked, so it repeats until the end of the file or the limit.
        // An error discards what was already read, and an empty file also gives nothing.
        while (got < limit) {
            const ssize_t n = ::read(fd, buffer.data() + got, limit - got);
            if (n < 0) {
                got = 0;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got > 0) {
            buffer.resize(got);
            text = std::move(buffer);
        }
    }
    ::close(fd);
    return text;
}

// A decimal number followed by nothing but a line end, modulo 2^64 (whose low 32 bits are the
// number's own).
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    // "1500\n" gives 1500, while "-1", "12 3" or an empty text gives nothing.
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return value;
}

// Compares whole lines, so "DEVTYPE=wwan" does not match a line "DEVTYPE=wwan2". The last line
// needs no line end.
bool HasLine(std::string_view text, std::string_view line) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (text.substr(at, end - at) == line)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

SysfsRegistry::SysfsRegistry(std::string root) : root_(std::move(root)) {}

std::int32_t SysfsRegistry::RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t,
                                          std::uint32_t, HKEY* result) {
    if (root != HKEY_DYN_DATA || subKey != StatsKeyPath)
        return ERROR_FILE_NOT_FOUND;
    // The folder is opened only to prove that it can be read; queries open it again for
    // themselves.
    DIR* dir = ::opendir(root_.c_str());
    if (!dir)
        return ERROR_FILE_NOT_FOUND;
    ::closedir(dir);
    // Numbers only count up, so a closed handle is not handed out again and stays invalid.
    const HKEY key = next_++;
    open_.insert(key);
    if (result)
        *result = key;
    return ERROR_SUCCESS;
}

std::int32_t SysfsRegistry::RegQueryValueExA(HKEY key, const AnsiString& valueName,
                                             std::uint32_t* type, std::uint8_t* data,
                                             std::uint32_t* size) {
    if (open_.count(key) == 0)
        return ERROR_INVALID_HANDLE;
    if (valueName != BytesRecvdValueName)
        return ERROR_FILE_NOT_FOUND;
    const Counter counter = ReadCounter();
    if (!counter.found)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = REG_BINARY;
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // The caller's room is saved before *size is overwritten with the needed 4. With room 2 the
    // call returns ERROR_MORE_DATA, *size is 4 and data is untouched.
    const std::uint32_t room = *size;
    *size = 4;
    if (!data)
        return ERROR_SUCCESS;
    if (room < 4)
        return ERROR_MORE_DATA;
    // Lowest byte first, whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<std::uint8_t>(counter.bytes >> (8 * i));
    return ERROR_SUCCESS;
}

std::int32_t SysfsRegistry::RegCloseKey(HKEY key) {
    return open_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool SysfsRegistry::IsDialUpLink(const std::string& name) const {
    const std::string dir = root_ + "/" + name;
    // An unreadable or different type does not settle the matter; the name and then uevent are
    // still tried.
    if (const auto type = ReadSmallFile(dir + "/type", 32)) {
        if (const auto number = ParseDecimal(*type); number && *number == ArphrdPpp)
            return true;
    }
    if (name.rfind("wwan", 0) == 0)
        return true;
    if (const auto uevent = ReadSmallFile(dir + "/uevent", 4096))
        return HasLine(*uevent, "DEVTYPE=wwan");
    return false;
}

SysfsRegistry::Counter SysfsRegistry::ReadCounter() const {
    Counter counter;
    DIR* dir = ::opendir(root_.c_str());
    if (!dir)
        return counter;
    std::uint64_t sum = 0;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // Every entry counts towards the limit, including "." and ".." and interfaces that are no
        // dial-up links.
        if (++seen > MaxInterfaces)
            break;
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !IsDialUpLink(name))
            continue;
        const auto text = ReadSmallFile(root_ + "/" + name + "/statistics/rx_bytes", 32);
        const auto bytes = text ? ParseDecimal(*text) : std::nullopt;
        if (!bytes)
            continue; // gone, or not readable: not a link to count
        sum += *bytes;
        // Set by a readable counter even if it is 0, so an idle link still makes the value exist.
        counter.found = true;
    }
    ::closedir(dir);
    // Keeps the sum modulo 2^32: links with 4294967295 and 2 bytes together give 1.
    counter.bytes = static_cast<std::uint32_t>(sum);
    return counter;
}

} // namespace tallomir
