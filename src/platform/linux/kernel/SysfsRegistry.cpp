#include "platform/linux/kernel/SysfsRegistry.h"

#include <dirent.h>
#include <string_view>

#include "platform/linux/kernel/SmallFile.h"

namespace tallomir {

namespace {

constexpr int ArphrdPpp = 512;

// A decimal number followed by nothing but a line end, modulo 2^64 (whose low 32 bits are the
// number's own).
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return value;
}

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
    DIR* dir = ::opendir(root_.c_str());
    if (!dir)
        return ERROR_FILE_NOT_FOUND;
    ::closedir(dir);
    const HKEY key = next_++;
    open_.emplace(key, std::nullopt);
    if (result)
        *result = key;
    return ERROR_SUCCESS;
}

std::int32_t SysfsRegistry::RegQueryValueExA(HKEY key, const AnsiString& valueName,
                                             std::uint32_t* type, std::uint8_t* data,
                                             std::uint32_t* size) {
    const auto handle = open_.find(key);
    if (handle == open_.end())
        return ERROR_INVALID_HANDLE;
    if (valueName != BytesRecvdValueName)
        return ERROR_FILE_NOT_FOUND;
    std::optional<Snapshot>& pending = handle->second;
    Snapshot snapshot;
    if (!data) {
        snapshot = TakeSnapshot();
        pending = snapshot;
    } else if (pending) {
        snapshot = *pending;
    } else {
        snapshot = TakeSnapshot();
    }
    if (!snapshot.found)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = REG_BINARY;
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const std::uint32_t room = *size;
    *size = 4;
    if (!data)
        return ERROR_SUCCESS;
    if (room < 4)
        return ERROR_MORE_DATA; // the snapshot waits for the query with room for it
    pending.reset();
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<std::uint8_t>(snapshot.bytes >> (8 * i));
    return ERROR_SUCCESS;
}

std::int32_t SysfsRegistry::RegCloseKey(HKEY key) {
    return open_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool SysfsRegistry::IsDialUpLink(const std::string& name) const {
    const std::string dir = root_ + "/" + name;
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

SysfsRegistry::Snapshot SysfsRegistry::TakeSnapshot() {
    Snapshot snapshot;
    DIR* dir = ::opendir(root_.c_str());
    if (!dir) // nothing is seen, so nothing is learnt: the links stay as last seen
        return {static_cast<std::uint32_t>(total_), false};
    std::map<std::string, Link> seen;
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++entries > MaxInterfaces)
            break;
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !IsDialUpLink(name))
            continue;
        const std::string folder = root_ + "/" + name;
        const auto known = links_.find(name);
        const auto text = ReadSmallFile(folder + "/statistics/rx_bytes", 32);
        const auto received = text ? ParseDecimal(*text) : std::nullopt;
        if (!received) {
            // Not readable at this moment: not counted now, and not forgotten either.
            if (known != links_.end())
                seen.insert(*known);
            continue;
        }
        const auto indexText = ReadSmallFile(folder + "/ifindex", 32);
        std::uint64_t ifindex = indexText ? ParseDecimal(*indexText).value_or(0) : 0;
        const bool sameLink =
            known != links_.end() &&
            (ifindex == 0 || known->second.ifindex == 0 || ifindex == known->second.ifindex) &&
            *received >= known->second.received;
        if (sameLink) {
            total_ += *received - known->second.received;
            if (ifindex == 0)
                ifindex = known->second.ifindex;
        } else {
            total_ += *received; // a new link, or a redial: the kernel counted it from 0
        }
        seen[name] = Link{ifindex, *received};
        snapshot.found = true;
    }
    ::closedir(dir);
    links_ = std::move(seen);
    snapshot.bytes = static_cast<std::uint32_t>(total_);
    return snapshot;
}

} // namespace tallomir
