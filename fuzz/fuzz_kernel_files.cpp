// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The kernel's files, read through CountedLinks and SysfsRegistry over a fixture: a folder of
// network interfaces whose files hold the input's bytes, and the IPv4 and IPv6 route files beside
// it. The input is a script of steps: write one named file of one interface, take an interface
// away, put a folder where a file should be, write a route file (lines made of known fields, or
// raw bytes, read by a reading of the fixture's own), take a route file away, name a link to
// count, or read the counter. Each read is held to properties computed from the fixture alone:
// which links may and must be counted (never one that is down, unreadable or loopback; every
// usable link of a default route; a link without one only when no such link can be counted, and
// then every usable dial-up link; the named one alone), and how the count may move (modulo 2^64,
// as the counters and the window's differences are: it never goes back; it grows by at most what
// the links counted at either read received in between, so a link that joins the count adds nothing
// of what it received before; and by at least what the links counted at the read before received
// since, so that no silence is read that did not happen). The interfaces' files are named in one
// table (Files), so that another file the counter comes to read is one more row there.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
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
#include "platform/linux/kernel/CountedLinks.h"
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
const File Files[] = {
    {"statistics/rx_bytes", 32}, {"ifindex", 32}, {"type", 32}, {"uevent", 4096}, {"flags", 32}};
constexpr std::size_t FileCount = std::size(Files);
enum FileIndex { RxBytes, IfIndex, Type, Uevent, Flags };

// The fixture folder, made by mkdtemp with the process's id in its name. libFuzzer ends a run
// without the atexit handlers, so a run first removes the folders of its earlier runs whose
// process is gone.
const fs::path& Root() {
    static const fs::path root = [] {
        const std::string prefix = "tallomir-fuzz-sysfs-";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
            const std::string name = entry.path().filename().string();
            const std::size_t dash = name.find('-', prefix.size());
            if (name.rfind(prefix, 0) != 0 || dash == std::string::npos || dash == prefix.size() ||
                name.find_first_not_of("0123456789", prefix.size()) != dash)
                continue;
            const auto pid = static_cast<pid_t>(std::stol(name.substr(prefix.size())));
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), error);
        }
        std::string pattern =
            (fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-XXXXXX"))
                .string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Kept apart from the path object, which is gone by the time the handler runs.
        static char kept[4096];
        pattern.copy(kept, sizeof kept - 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(kept, ignored);
        });
        return fs::path(pattern);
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

// An interface's flags as the kernel writes them ("0x1003"): whether IFF_UP is set.
bool UpFlag(std::optional<std::string> text) {
    if (!text)
        return false;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
        text->pop_back();
    std::uint64_t value = 0;
    const char* const end = text->data() + text->size();
    if (text->size() < 3 || text->size() > 18 || text->compare(0, 2, "0x") != 0)
        return false;
    const auto [stop, error] = std::from_chars(text->data() + 2, end, value, 16);
    return error == std::errc() && stop == end && (value & 1);
}

struct Model {
    std::map<std::string, Interface> fixture;
    Routes routes[2];
    // The link the user named: nullopt, the machine's choice; "" a name that is no interface's.
    std::optional<std::string> named;

    // An interface as a read finds it in the fixture.
    struct Seen {
        std::uint64_t ifindex = 0;
        std::optional<std::uint64_t> received;
        bool up = false, dialUp = false, loopback = false;
        bool Usable() const { return up && received.has_value(); }
    };
    using Look = std::map<std::string, Seen>;

    // What the reads so far saw of an interface: its ifindex and counter at the latest read that
    // could read the counter, and whether that read counted it.
    struct Past {
        std::uint64_t ifindex = 0, received = 0;
        bool counted = false;
    };
    std::map<std::string, Past> past;
    std::uint64_t total = 0;
    bool readBefore = false;
    std::set<std::string> countedBefore;

    std::optional<std::string> Read(const Interface& i, FileIndex f) const {
        const auto& text = i.files[f];
        if (!text || text->empty())
            return std::nullopt;
        return text->substr(0, Files[f].limit);
    }

    // A dial-up link by what the kernel says of it: PPP, or mobile broadband by name or uevent.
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
            seen.up = UpFlag(Read(i, Flags));
            seen.dialUp = DialUp(name, i);
            seen.loopback = name == "lo" || Decimal(Read(i, Type)) == 772u;
        }
        return look;
    }

    bool DefaultRoute(const std::string& name) const {
        return routes[0].defaults.count(name) || routes[1].defaults.count(name);
    }

    // Which links may and must be counted.
    void CheckChoice(const Look& look, const std::set<std::string>& counted) const {
        for (const std::string& name : counted) {
            const auto it = look.find(name);
            FUZZ_CHECK(it != look.end() && it->second.Usable());
            FUZZ_CHECK(named || !it->second.loopback);
        }
        if (named) {
            const auto it = look.find(*named);
            const bool usable = it != look.end() && it->second.Usable();
            FUZZ_CHECK(counted ==
                       (usable ? std::set<std::string>{*named} : std::set<std::string>{}));
            return;
        }
        bool anyDefault = false;
        for (const auto& [name, seen] : look)
            if (seen.Usable() && !seen.loopback && DefaultRoute(name)) {
                anyDefault = true;
                FUZZ_CHECK(counted.count(name) == 1); // no busy default route is left out
            }
        for (const std::string& name : counted)
            FUZZ_CHECK(anyDefault ? DefaultRoute(name) : look.at(name).dialUp);
        if (!anyDefault)
            for (const auto& [name, seen] : look)
                if (seen.Usable() && !seen.loopback && seen.dialUp)
                    FUZZ_CHECK(counted.count(name) == 1);
    }

    // The same link as the one seen at an earlier read: the same ifindex where both are known,
    // and a counter that did not go back (a link made anew counts from 0).
    static bool Same(const Past& before, const Seen& now) {
        return (now.ifindex == 0 || before.ifindex == 0 || now.ifindex == before.ifindex) &&
               *now.received >= before.received;
    }

    // How the count may move from the read before to this one. The count is modulo 2^64, as
    // the counters are, and the window takes its differences so: the step is the difference
    // modulo 2^64, held between sums that stop at 2^64 - 1 rather than wrap (a bound that
    // reaches it holds any step).
    void CheckCount(const Look& look, const std::set<std::string>& counted, std::uint64_t count) {
        const auto add = [](std::uint64_t a, std::uint64_t b) {
            return a > UINT64_MAX - b ? UINT64_MAX : a + b;
        };
        std::uint64_t most = 0, least = 0;
        for (const auto& [name, seen] : look) {
            const auto before = past.find(name);
            const bool counts =
                counted.count(name) || (before != past.end() && before->second.counted);
            if (!counts || !seen.received)
                continue;
            const bool same = before != past.end() && Same(before->second, seen);
            // What arrived since the counter was last read: all of it on a link new since.
            most = add(most, same ? *seen.received - before->second.received : *seen.received);
            if (same && readBefore && countedBefore.count(name))
                least = add(least, *seen.received - before->second.received);
        }
        const std::uint64_t step = count - total;
        FUZZ_CHECK(step <= most);
        FUZZ_CHECK(least == UINT64_MAX || step >= least);
        total = count;
    }

    // What this read leaves for the next one.
    void Remember(const Look& look, const std::set<std::string>& counted) {
        for (auto it = past.begin(); it != past.end();)
            it = look.count(it->first) ? std::next(it) : past.erase(it); // gone: forgotten
        // An ifindex that cannot be read for a moment leaves the one known before: a link
        // whose ifindex reads otherwise afterwards is another link.
        for (const auto& [name, seen] : look)
            if (seen.received) {
                const auto before = past.find(name);
                const std::uint64_t ifindex =
                    seen.ifindex || before == past.end() ? seen.ifindex : before->second.ifindex;
                past[name] = {ifindex, *seen.received, counted.count(name) == 1};
            }
        countedBefore = counted;
        readBefore = true;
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
// handle; or the data alone. Then the links it names and the count it made.
void CheckRead(tallomir::SysfsRegistry& registry, const tallomir::CountedLinks& links, Model& model,
               bool twoQueries) {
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
    const std::vector<tallomir::AnsiString> names = links.Counted();
    const std::set<std::string> counted(names.begin(), names.end());
    FUZZ_CHECK(counted.size() == names.size());
    model.CheckChoice(look, counted);
    model.CheckCount(look, counted, links.Received());
    model.Remember(look, counted);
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
        FUZZ_CHECK(value == static_cast<std::uint32_t>(links.Received()));
    }
    FUZZ_CHECK(registry.RegCloseKey(key) == tallomir::ERROR_SUCCESS);
}

// The steps of the script that change the fixture's interfaces.
void InterfaceStep(Input& in, Model& model, std::uint8_t step) {
    const std::string name = Names[(step >> 3) % NameCount];
    const fs::path folder = Interfaces() / name;
    const unsigned what = step % 8;
    if (what < 4) {
        // An interface comes up when it is made, as the kernel's do once configured.
        if (!model.fixture.count(name)) {
            Write(folder / Files[Flags].path, "0x1003\n");
            model.fixture[name].files[Flags] = "0x1003\n";
        }
        std::string bytes = in.Bytes(48);
        // Long files now and then, beyond what the counter reads of them.
        if (in.Byte() % 8 == 0)
            bytes += std::string(Files[what].limit, bytes.empty() ? '7' : bytes.back());
        Write(folder / Files[what].path, bytes);
        model.fixture[name].files[what] = bytes;
    } else if (what == 4) {
        fs::remove_all(folder);
        model.fixture.erase(name);
    } else if (const std::uint8_t pick = in.Byte(); pick & 0x80) {
        // The link goes down or up, or its flags are not what the kernel writes.
        static const char* const Choices[] = {"0x1003\n", "0x1002\n", "0x1\n",   "0x0\n",
                                              "1003\n",   "0x\n",     "0x10g3\n"};
        const std::string bytes = Choices[pick % std::size(Choices)];
        Write(folder / Files[Flags].path, bytes);
        model.fixture[name].files[Flags] = bytes;
    } else {
        // A folder where the file should be: not a file, and never read.
        const unsigned f = pick % FileCount;
        fs::remove_all(folder / Files[f].path);
        fs::create_directories(folder / Files[f].path);
        model.fixture[name].files[f].reset();
    }
}

// The steps that change the route files or the link named.
void OtherStep(Input& in, Model& model, tallomir::CountedLinks& links, std::uint8_t step) {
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
        links.CountLink(name);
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
    tallomir::CountedLinks links(Interfaces().string(), RouteFile(0).string(),
                                 RouteFile(1).string());
    tallomir::SysfsRegistry registry(links);
    Model model;
    Input in{data, size};
    for (int steps = 0; in.More() && steps < 64; ++steps) {
        const std::uint8_t step = in.Byte();
        // Steps below 0x20 keep the meaning they had before the route files came.
        if (step >= 0xC0)
            OtherStep(in, model, links, step);
        else if (step % 8 < 6)
            InterfaceStep(in, model, step);
        else
            CheckRead(registry, links, model, step % 8 == 6);
    }
    CheckRead(registry, links, model, true);
    for (const tallomir::AnsiString& name : links.Counted())
        FUZZ_CHECK(model.fixture.count(name) == 1);
    FUZZ_CHECK(registry.OpenHandleCount() == 0);
    return 0;
}
