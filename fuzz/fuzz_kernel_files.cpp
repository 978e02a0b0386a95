// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The kernel's files, read through SysfsRegistry's own interface over a fixture: a folder of
// network interfaces whose files hold the input's bytes, and the IPv4 and IPv6 route files beside
// it. The input is a script of steps: write one named file of one interface, take an interface
// away, put a folder where a file should be, write a route file (lines made of known fields, or
// raw bytes, read by a reading of the model's own), take a route file away, name a link to count,
// or read the counter. Each read is held to a model of what the counter promises: which links are
// counted (the dial-up links that can be read, else the readable links of a default route, never
// loopback; or the one named), and the count, which grows by what counted links received, and never
// by what a link received before it became counted.
//
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
// The files are named in one table (Files), so that another file the counter comes to read is
// The interfaces' files are named in one table (Files), so that another file the counter comes
// one more row there and one more rule in the model.
// to read is one more row there and one more rule in the model.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "platform/linux/kernel/SysfsRegistry.h"

namespace {

namespace fs = std::filesystem;
using tallomir::HKEY;

const char* const Names[] = {"ppp0", "wwan0", "eth0", "usb0", "lo", "wlp2s0", "tun0"};
constexpr std::size_t NameCount = std::size(Names);

// The files of an interface, with the most of each that the counter reads.
struct File {
    const char* path;
    std::size_t limit;
};
const File Files[] = {{"statistics/rx_bytes", 32}, {"ifindex", 32}, {"type", 32}, {"uevent", 4096}};
constexpr std::size_t FileCount = std::size(Files);
enum FileIndex { RxBytes, IfIndex, Type, Uevent };

// The fixture folder, named after the process. libFuzzer ends a run without the atexit
// handlers, so a run first removes the folders of its earlier runs whose process is gone.
const fs::path& Root() {
    static const fs::path root = [] {
        const std::string prefix = "tallomir-fuzz-sysfs-";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0 ||
                name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                continue;
            const auto pid = static_cast<pid_t>(std::stol("0" + name.substr(prefix.size())));
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), error);
        }
        const fs::path made = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
        fs::remove_all(made);
        fs::create_directory(made);
        // Kept apart from the path object, which is gone by the time the handler runs.
        static char kept[4096];
        made.string().copy(kept, sizeof kept - 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(kept, ignored);
        });
        return made;
    }();
    return root;
}
fs::path Interfaces() {
    return Root() / "net";
}
// The IPv4 and IPv6 route files, by the same index as Model::routes.
fs::path RouteFile(unsigned family) {
    return Root() / (family == 0 ? "route" : "ipv6_route");
}

// What the fixture holds: per interface, its files' contents (nothing: absent or not a file).
struct Interface {
    std::optional<std::string> files[FileCount];
};

// A route file as the model knows it: the interfaces of its default routes, up and no reject
// routes (none when there is no file).
struct Routes {
    std::set<std::string> defaults;
};

std::optional<std::uint64_t> Decimal(std::optional<std::string> text) {
    if (!text)
        return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
        text->pop_back();
    if (text->empty() || text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char ch : *text)
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    return value;
}

// The route file's whole lines, each as its fields (parted by tabs and spaces), read apart from
// the counter's own reading.
std::vector<std::vector<std::string>> Fields(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::vector<std::vector<std::string>> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::vector<std::string> fields;
        std::string field;
        for (const char ch : text.substr(at, end - at) + " ")
            if (ch != ' ')
                field += ch;
            else if (!field.empty())
                fields.push_back(std::exchange(field, std::string()));
        lines.push_back(fields);
    }
    return lines;
}

// Route flags: up, and no reject route.
bool Up(const std::string& flags) {
    std::uint64_t value = 0;
    const char* const end = flags.data() + flags.size();
    const auto [stop, error] = std::from_chars(flags.data(), end, value, 16);
    return flags.size() <= 16 && error == std::errc() && stop == end && (value & 1) &&
           !(value & 0x200);
}

// The interfaces of the default routes that a route file's text names: IPv4 (after a header,
// 0.0.0.0/0 of an interface) or IPv6 (::/0).
std::set<std::string> Defaults(unsigned family, const std::string& text) {
    std::set<std::string> names;
    const auto lines = Fields(text);
    for (std::size_t i = family == 0 ? 1 : 0; i < lines.size(); ++i) {
        const auto& f = lines[i];
        if (family == 0 && f.size() >= 8 && f[0] != "*" && f[1] == "00000000" &&
            f[7] == "00000000" && Up(f[3]))
            names.insert(f[0]);
        if (family == 1 && f.size() >= 10 && f[0] == std::string(32, '0') && f[1] == "00" &&
            Up(f[8]))
            names.insert(f[9]);
    }
    return names;
}

struct Model {
    std::map<std::string, Interface> fixture;
    Routes routes[2];
    // The link the user named: nullopt, the machine's choice; "" a name that is no interface's.
    std::optional<std::string> named;
    struct Link {
        std::uint64_t ifindex = 0, received = 0;
    };
    std::map<std::string, Link> links;
    // Every interface of the latest look with an ifindex or a counter: its ifindex.
    std::optional<std::map<std::string, std::uint64_t>> present;
    std::uint64_t total = 0;

    struct Seen {
        std::uint64_t ifindex = 0;
        std::optional<std::uint64_t> received;
        bool dialUp = false, loopback = false;
    };
    using Look = std::map<std::string, Seen>;

    std::optional<std::string> Read(const Interface& i, FileIndex f) const {
        const auto& text = i.files[f];
        if (!text || text->empty())
            return std::nullopt;
        return text->substr(0, Files[f].limit);
    }

    bool DialUp(const std::string& name, const Interface& i) const {
        if (Decimal(Read(i, Type)) == 512u || name.rfind("wwan", 0) == 0)
            return true;
        const auto uevent = Read(i, Uevent);
        return uevent && ("\n" + *uevent + "\n").find("\nDEVTYPE=wwan\n") != std::string::npos;
    }

    Look See() const {
        Look look;
        for (const auto& [name, i] : fixture) {
            Seen& seen = look[name];
            seen.ifindex = Decimal(Read(i, IfIndex)).value_or(0);
            seen.received = Decimal(Read(i, RxBytes));
            seen.dialUp = DialUp(name, i);
            seen.loopback = name == "lo" || Decimal(Read(i, Type)) == 772u;
        }
        return look;
    }

    // The links to count.
    std::set<std::string> Choose(const Look& look) const {
        std::set<std::string> chosen;
        const auto readable = [&look](const std::string& name) {
            const auto it = look.find(name);
            return it != look.end() && it->second.received.has_value();
        };
        if (named) {
            if (readable(*named))
                chosen.insert(*named);
            return chosen;
        }
        for (const auto& [name, seen] : look)
            if (seen.dialUp && seen.received)
                chosen.insert(name);
        if (!chosen.empty())
            return chosen;
        for (const Routes& r : routes)
            for (const std::string& name : r.defaults)
                if (readable(name) && !look.at(name).loopback)
                    chosen.insert(name);
        return chosen;
    }

    bool WasThere(const std::string& name, std::uint64_t ifindex) const {
        if (!present)
            return false;
        const auto it = present->find(name);
        return it != present->end() && (ifindex == 0 || it->second == 0 || it->second == ifindex);
    }

    static bool Same(const Link& before, std::uint64_t ifindex, std::uint64_t received) {
        return (ifindex == 0 || before.ifindex == 0 || ifindex == before.ifindex) &&
               received >= before.received;
    }

    void Count(const Look& look, const std::set<std::string>& chosen) {
        std::map<std::string, Link> counted;
        for (const auto& [name, link] : links) {
            const auto it = look.find(name);
            if (it == look.end() || chosen.count(name))
                continue;
            if (!it->second.received)
                counted.emplace(name, link);
            else if (Same(link, it->second.ifindex, *it->second.received))
                total += *it->second.received - link.received;
        }
        for (const std::string& name : chosen) {
            const Seen& seen = look.at(name);
            std::uint64_t ifindex = seen.ifindex;
            const auto known = links.find(name);
            if (known != links.end() && Same(known->second, ifindex, *seen.received)) {
                total += *seen.received - known->second.received;
                ifindex = ifindex ? ifindex : known->second.ifindex;
            } else if (known == links.end() && WasThere(name, ifindex)) {
                // counted from now on: nothing of what it received before
            } else {
                total += *seen.received;
            }
            counted[name] = {ifindex, *seen.received};
        }
        links = std::move(counted);
        std::map<std::string, std::uint64_t> now;
        for (const auto& [name, seen] : look)
            if (seen.ifindex != 0 || seen.received)
                now[name] = seen.ifindex;
        present = std::move(now);
    }
};

void Write(const fs::path& path, const std::string& bytes) {
    fs::remove_all(path);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    bool More() const { return at < size; }
    std::string Bytes(std::size_t most) {
        std::string bytes;
        for (std::size_t n = Byte() % most; n > 0 && More(); --n)
            bytes += static_cast<char>(Byte());
        return bytes;
    }
    // A run of up to most bytes, its length in two bytes: room for a whole route file.
    std::string LongBytes(std::size_t most) {
        std::size_t n = Byte();
        n = (n | std::size_t{Byte()} << 8) % most;
        std::string bytes;
        for (; n > 0 && More(); --n)
            bytes += static_cast<char>(Byte());
        return bytes;
    }
    template <std::size_t N> const char* Pick(const char* const (&choices)[N]) {
        return choices[Byte() % N];
    }
};

// One line of a route file from the input's fields, and whether it is a default route that is
// up, not a reject route, of the interface it names.
bool RouteLine(Input& in, unsigned family, std::string& text, std::string& iface) {
    static const char* const Zero6 = "00000000000000000000000000000000";
    const std::uint8_t shape = in.Byte();
    iface = shape % 8 < NameCount ? Names[shape % 8] : "*";
    std::vector<std::string> f;
    bool isDefault;
    if (family == 0) {
        static const char* const Addresses[] = {"00000000", "0000FEA9", "00000080", "0100007F"};
        static const char* const Flags[] = {"0003", "0001", "0203", "0002", "0000", "00G3"};
        const char* const dest = in.Pick(Addresses);
        const char* const mask = in.Pick(Addresses);
        const char* const flags = in.Pick(Flags);
        f = {iface, dest, "0102A8C0", flags, "0", "0", "600", mask, "0", "0", "0"};
        isDefault = std::string_view(dest) == "00000000" && std::string_view(mask) == "00000000" &&
                    (flags == Flags[0] || flags == Flags[1]) && iface != "*";
    } else {
        static const char* const Addresses[] = {Zero6, "20010db8000000000000000000000000",
                                                "ff000000000000000000000000000000"};
        static const char* const Lengths[] = {"00", "40", "80", "08"};
        static const char* const Flags[] = {"00000003", "00000001", "00200200",
                                            "00000201", "00000000", "0000000x"};
        const char* const dest = in.Pick(Addresses);
        const char* const length = in.Pick(Lengths);
        const char* const flags = in.Pick(Flags);
        f = {dest,       length,     Zero6,      "00",  "fe800000000000000000000000000001",
             "00000400", "00000001", "00000000", flags, iface};
        isDefault =
            dest == Zero6 && length == Lengths[0] && (flags == Flags[0] || flags == Flags[1]);
    }
    // A line that lacks fields is no route; a tab or a space parts the fields.
    const bool whole = shape & 0x80;
    if (!whole)
        f.resize(in.Byte() % (family == 0 ? 8 : 10));
    const char* const gap = shape & 0x40 ? "\t" : " ";
    for (std::size_t i = 0; i < f.size(); ++i)
        text += (i ? gap : "") + f[i];
    return whole && isDefault;
}

// A route file of the input: raw bytes, or lines of known fields (after the IPv4 file's header),
// the last one now and then cut off before its line end.
void WriteRoutes(Input& in, Model& model, unsigned family) {
    Routes routes;
    std::string text;
    const std::uint8_t mode = in.Byte();
    if (mode % 4 == 0) {
        text = in.LongBytes(2048);
        routes.defaults = Defaults(family, text);
    } else {
        if (family == 0)
            text = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow"
                   "\tIRTT\t\t\n";
        for (unsigned n = in.Byte() % 5; n > 0 && in.More(); --n) {
            std::string iface;
            const bool isDefault = RouteLine(in, family, text, iface);
            const bool cut = n == 1 && mode & 0x80;
            if (!cut)
                text += "\n";
            if (isDefault && !cut)
                routes.defaults.insert(iface);
        }
        // Lines made of known fields are read alike by the model's own reading.
        FUZZ_CHECK(Defaults(family, text) == routes.defaults);
    }
    Write(RouteFile(family), text);
    model.routes[family] = routes;
}

// One read of the counter as the program makes it: the size first, then the data, on the same
// handle; or the data alone. Then the links it names.
void CheckRead(tallomir::SysfsRegistry& registry, Model& model, bool twoQueries) {
    HKEY key = 0;
    FUZZ_CHECK(registry.RegOpenKeyExA(tallomir::HKEY_DYN_DATA, tallomir::StatsKeyPath, 0, 0,
                                      &key) == tallomir::ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    std::uint8_t data[4] = {};
    std::int32_t r;
    if (twoQueries) {
        r = registry.RegQueryValueExA(key, tallomir::BytesRecvdValueName, &type, nullptr, &size);
        FUZZ_CHECK(r != tallomir::ERROR_SUCCESS || (type == tallomir::REG_BINARY && size == 4));
    } else {
        size = sizeof data;
        r = registry.RegQueryValueExA(key, tallomir::BytesRecvdValueName, &type, data, &size);
    }
    // The look is taken: what did it count?
    const Model::Look look = model.See();
    const std::vector<tallomir::AnsiString> named = registry.CountedLinks();
    const std::set<std::string> counted(named.begin(), named.end());
    FUZZ_CHECK(counted.size() == named.size());
    FUZZ_CHECK(counted == model.Choose(look));
    model.Count(look, counted);
    const bool found = !counted.empty();
    FUZZ_CHECK(r == (found ? tallomir::ERROR_SUCCESS : tallomir::ERROR_FILE_NOT_FOUND));
    if (twoQueries) {
        size = sizeof data;
        r = registry.RegQueryValueExA(key, tallomir::BytesRecvdValueName, &type, data, &size);
        FUZZ_CHECK(r == (found ? tallomir::ERROR_SUCCESS : tallomir::ERROR_FILE_NOT_FOUND));
    }
    if (found) {
        const std::uint32_t value =
            data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        FUZZ_CHECK(value == static_cast<std::uint32_t>(model.total));
    }
    FUZZ_CHECK(registry.RegCloseKey(key) == tallomir::ERROR_SUCCESS);
}

// The steps of the script that change the fixture's interfaces.
void InterfaceStep(Input& in, Model& model, std::uint8_t step) {
    const std::string name = Names[(step >> 3) % NameCount];
    const fs::path folder = Interfaces() / name;
    const unsigned what = step % 8;
    if (what < FileCount) {
        std::string bytes = in.Bytes(48);
        // Long files now and then, beyond what the counter reads of them.
        if (in.Byte() % 8 == 0)
            bytes += std::string(Files[what].limit, bytes.empty() ? '7' : bytes.back());
        Write(folder / Files[what].path, bytes);
        model.fixture[name].files[what] = bytes;
    } else if (what == 4) {
        fs::remove_all(folder);
        model.fixture.erase(name);
    } else {
        // A folder where the file should be: not a file, and never read.
        const unsigned f = in.Byte() % FileCount;
        fs::remove_all(folder / Files[f].path);
        fs::create_directories(folder / Files[f].path);
        model.fixture[name].files[f].reset();
    }
}

// The steps that change the route files or the link named.
void OtherStep(Input& in, Model& model, tallomir::SysfsRegistry& registry, std::uint8_t step) {
    const unsigned what = step % 4;
    if (what < 2) {
        WriteRoutes(in, model, what);
    } else if (what == 2) {
        // No route file, or a folder in its place.
        const unsigned family = in.Byte() % 2;
        fs::remove_all(RouteFile(family));
        if (step & 0x10)
            fs::create_directories(RouteFile(family));
        model.routes[family] = Routes{};
    } else {
        const std::uint8_t pick = in.Byte();
        const std::string name = pick % 9 < NameCount    ? Names[pick % 9]
                                 : pick % 9 == NameCount ? "../net"
                                                         : "";
        registry.CountLink(name);
        model.named = name.empty()     ? std::nullopt
                      : name[0] == '.' ? std::optional<std::string>("")
                                       : std::optional<std::string>(name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fs::remove_all(Interfaces());
    fs::create_directories(Interfaces());
    fs::remove_all(RouteFile(0));
    fs::remove_all(RouteFile(1));
    tallomir::SysfsRegistry registry(Interfaces().string(), RouteFile(0).string(),
                                     RouteFile(1).string());
    Model model;
    Input in{data, size};
    for (int steps = 0; in.More() && steps < 64; ++steps) {
        const std::uint8_t step = in.Byte();
        // Steps below 0x20 keep the meaning they had before the route files came.
        if (step >= 0xC0)
            OtherStep(in, model, registry, step);
        else if (step % 8 < 6)
            InterfaceStep(in, model, step);
        else
            CheckRead(registry, model, step % 8 == 6);
    }
    CheckRead(registry, model, true);
    for (const tallomir::AnsiString& name : registry.CountedLinks())
        FUZZ_CHECK(model.fixture.count(name) == 1);
    FUZZ_CHECK(registry.OpenHandleCount() == 0);
    return 0;
}
