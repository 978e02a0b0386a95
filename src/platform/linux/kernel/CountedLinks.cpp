// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/kernel/CountedLinks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/linux/kernel/SmallFile.h"

namespace tallomir {

namespace {

constexpr std::uint64_t ArphrdPpp = 512;
constexpr std::uint64_t ArphrdLoopback = 772;
// Route flags of the kernel's route files.
constexpr std::uint64_t RtfUp = 0x0001;
constexpr std::uint64_t RtfReject = 0x0200;
// The interface flag "up" (IFF_UP) of an interface's `flags`.
constexpr std::uint64_t IffUp = 0x1;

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

std::optional<std::uint64_t> ReadNumber(const std::string& path) {
    const auto text = ReadSmallFile(path, 32);
    return text ? ParseDecimal(*text) : std::nullopt;
}

std::optional<std::uint64_t> ParseHex(std::string_view text) {
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char ch : text) {
        const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// An interface's `flags`, as the kernel writes them ("0x1003" and a line end): whether IFF_UP is
// set. Flags that cannot be read say nothing of the link being up.
bool IsInterfaceUp(const std::string& path) {
    const auto text = ReadSmallFile(path, 32);
    if (!text)
        return false;
    std::string_view flags = *text;
    while (!flags.empty() && (flags.back() == '\n' || flags.back() == '\r'))
        flags.remove_suffix(1);
    if (flags.substr(0, 2) != "0x")
        return false;
    const auto value = ParseHex(flags.substr(2));
    return value && (*value & IffUp);
}

// The whole lines of a route file (a line cut off by the read's bound is left out), each as
// its fields.
std::vector<std::vector<std::string_view>> RouteLines(std::string_view text) {
    std::vector<std::vector<std::string_view>> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        std::vector<std::string_view> fields;
        const std::string_view line = text.substr(at, end - at);
        std::size_t from = 0;
        while (from < line.size()) {
            if (line[from] == ' ' || line[from] == '\t') {
                ++from;
                continue;
            }
            std::size_t to = from;
            while (to < line.size() && line[to] != ' ' && line[to] != '\t')
                ++to;
            fields.push_back(line.substr(from, to - from));
            from = to;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

bool IsRouteUp(std::string_view flagsText) {
    const auto flags = ParseHex(flagsText);
    return flags && (*flags & RtfUp) && !(*flags & RtfReject);
}

// /proc/net/route: "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", after a
// header line; addresses in hex.
void AddIpv4DefaultRoutes(std::string_view text, std::set<std::string>& names) {
    const auto lines = RouteLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto& f = lines[i];
        if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" && IsRouteUp(f[3]) &&
            f[0] != "*")
            names.emplace(f[0]);
    }
}

// /proc/net/ipv6_route: "destination prefix-length source prefix-length next-hop metric
// refcount use flags interface", no header.
void AddIpv6DefaultRoutes(std::string_view text, std::set<std::string>& names) {
    for (const auto& f : RouteLines(text))
        if (f.size() >= 10 && f[0] == std::string_view("00000000000000000000000000000000") &&
            f[1] == "00" && IsRouteUp(f[8]))
            names.emplace(f[9]);
}

// The same link as at the latest look: the same ifindex (where both are known), and a counter
// that did not go back.
bool SameLink(std::uint64_t ifindexBefore, std::uint64_t receivedBefore, std::uint64_t ifindex,
              std::uint64_t received) {
    return (ifindex == 0 || ifindexBefore == 0 || ifindex == ifindexBefore) &&
           received >= receivedBefore;
}

} // namespace

CountedLinks::CountedLinks(std::string root, std::string ipv4Routes, std::string ipv6Routes)
    : root_(std::move(root)), ipv4Routes_(std::move(ipv4Routes)),
      ipv6Routes_(std::move(ipv6Routes)) {}

void CountedLinks::CountLink(const AnsiString& name) {
    // A name that could leave the folder is never made a path: it names nothing there.
    named_ = name.empty() || IsInterfaceName(name) ? name : AnsiString("/");
}

bool NetworkInterfaceExists(const AnsiString& name) {
    if (!IsInterfaceName(name))
        return false;
    struct stat st = {};
    return ::stat(("/sys/class/net/" + name).c_str(), &st) == 0;
}

bool CountedLinks::FolderReadable() const {
    DIR* dir = ::opendir(root_.c_str());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

bool CountedLinks::IsDialUpLink(const std::string& name, std::optional<std::uint64_t> type) const {
    if (type == ArphrdPpp)
        return true;
    if (name.rfind("wwan", 0) == 0)
        return true;
    if (const auto uevent = ReadSmallFile(root_ + "/" + name + "/uevent", 4096))
        return HasLine(*uevent, "DEVTYPE=wwan");
    return false;
}

std::optional<CountedLinks::Interfaces> CountedLinks::LookAtInterfaces() const {
    DIR* dir = ::opendir(root_.c_str());
    if (!dir)
        return std::nullopt;
    Interfaces look;
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++entries > MaxInterfaces)
            break;
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string folder = root_ + "/" + name;
        Seen seen;
        seen.ifindex = ReadNumber(folder + "/ifindex").value_or(0);
        seen.received = ReadNumber(folder + "/statistics/rx_bytes");
        seen.up = IsInterfaceUp(folder + "/flags");
        const auto type = ReadNumber(folder + "/type");
        seen.dialUp = IsDialUpLink(name, type);
        seen.loopback = name == "lo" || type == ArphrdLoopback;
        look[name] = seen;
    }
    ::closedir(dir);
    return look;
}

std::set<std::string> CountedLinks::DefaultRouteLinks() const {
    std::set<std::string> names;
    if (const auto text = ReadSmallFile(ipv4Routes_, MaxRouteBytes))
        AddIpv4DefaultRoutes(*text, names);
    if (const auto text = ReadSmallFile(ipv6Routes_, MaxRouteBytes))
        AddIpv6DefaultRoutes(*text, names);
    return names;
}

std::set<std::string> CountedLinks::ChooseLinks(const Interfaces& look) const {
    std::set<std::string> chosen;
    // A link can be counted while it is there, up, and its counter can be read.
    const auto countable = [&look](const std::string& name) {
        const auto it = look.find(name);
        return it != look.end() && it->second.up && it->second.received.has_value();
    };
    if (!named_.empty()) {
        if (countable(named_))
            chosen.insert(named_);
        return chosen;
    }
    for (const std::string& name : DefaultRouteLinks())
        if (countable(name) && !look.at(name).loopback)
            chosen.insert(name);
    if (!chosen.empty())
        return chosen;
    for (const auto& [name, seen] : look)
        if (seen.dialUp && !seen.loopback && countable(name))
            chosen.insert(name);
    return chosen;
}

bool CountedLinks::WasThere(const std::string& name, std::uint64_t ifindex) const {
    if (!present_)
        return false;
    const auto it = present_->find(name);
    return it != present_->end() && (ifindex == 0 || it->second == 0 || it->second == ifindex);
}

void CountedLinks::Count(const Interfaces& look, const std::set<std::string>& chosen) {
    std::map<std::string, Link> counted;
    // The links counted at the latest look and not now: what they received since came while
    // they were counted.
    for (const auto& [name, link] : links_) {
        const auto it = look.find(name);
        if (it == look.end() || chosen.count(name))
            continue; // gone: it adds nothing; chosen again: counted below
        const Seen& seen = it->second;
        if (!seen.received)
            counted.emplace(name, link); // not readable at this moment: not forgotten either
        else if (SameLink(link.ifindex, link.received, seen.ifindex, *seen.received))
            total_ += *seen.received - link.received;
    }
    for (const std::string& name : chosen) {
        const Seen& seen = look.at(name);
        const std::uint64_t received = *seen.received;
        std::uint64_t ifindex = seen.ifindex;
        const auto known = links_.find(name);
        if (known != links_.end() &&
            SameLink(known->second.ifindex, known->second.received, ifindex, received)) {
            total_ += received - known->second.received;
            if (ifindex == 0)
                ifindex = known->second.ifindex;
        } else if (known == links_.end() && WasThere(name, ifindex)) {
            // It was there and not counted (the default route moved to it): what it received
            // before is no part of this count.
        } else {
            total_ += received; // the first look, a link born since the last, or a redial
        }
        counted[name] = Link{ifindex, received};
    }
    links_ = std::move(counted);
    counted_.clear();
    for (const std::string& name : chosen)
        counted_.push_back(name);
}

std::optional<std::uint64_t> CountedLinks::Look() {
    const std::optional<Interfaces> look = LookAtInterfaces();
    if (!look) { // nothing is seen, so nothing is learnt: the links stay as last seen
        counted_.clear();
        return std::nullopt;
    }
    const std::set<std::string> chosen = ChooseLinks(*look);
    Count(*look, chosen);
    std::map<std::string, std::uint64_t> present;
    for (const auto& [name, seen] : *look)
        present[name] = seen.ifindex;
    present_ = std::move(present);
    if (chosen.empty())
        return std::nullopt;
    return total_;
}

} // namespace tallomir
