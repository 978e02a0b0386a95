// The kernel's files, read through SysfsRegistry's own interface over a fixture folder of
// network interfaces whose files hold the input's bytes. The input is a script of steps: write
// one named file of one interface, take an interface away, put a folder where a file should be,
// or read the counter. Each read is held to a model of what the counter promises: found while a
// dial-up link with a readable rx_bytes exists, growing by what the links it knows received.
//
// The files are named in one table (Files), so that another file the counter comes to read is
// one more row there and one more rule in the model.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "FuzzCheck.h"
#include "platform/linux/kernel/SysfsRegistry.h"

namespace {

namespace fs = std::filesystem;
using tallomir::HKEY;

const char* const Names[] = {"ppp0", "wwan0", "eth0", "usb0"};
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

// What the fixture holds: per interface, its files' contents (nothing: absent or not a file).
struct Interface {
    std::optional<std::string> files[FileCount];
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

struct Model {
    std::map<std::string, Interface> fixture;
    struct Link {
        std::uint64_t ifindex = 0, received = 0;
    };
    std::map<std::string, Link> links;
    std::uint64_t total = 0;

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

    // One look: whether a link was counted, and the count.
    bool Look() {
        std::map<std::string, Link> seen;
        bool found = false;
        for (const auto& [name, i] : fixture) {
            if (!DialUp(name, i))
                continue;
            const auto known = links.find(name);
            const auto received = Decimal(Read(i, RxBytes));
            if (!received) {
                if (known != links.end())
                    seen.insert(*known);
                continue;
            }
            std::uint64_t ifindex = Decimal(Read(i, IfIndex)).value_or(0);
            if (known != links.end() && *received >= known->second.received &&
                (ifindex == 0 || known->second.ifindex == 0 || ifindex == known->second.ifindex)) {
                total += *received - known->second.received;
                ifindex = ifindex ? ifindex : known->second.ifindex;
            } else {
                total += *received;
            }
            seen[name] = {ifindex, *received};
            found = true;
        }
        links = std::move(seen);
        return found;
    }
};

void Write(const fs::path& path, const std::string& bytes) {
    fs::remove_all(path);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// One read of the counter as the program makes it: the size first, then the data, on the same
// handle; or the data alone.
void CheckRead(tallomir::SysfsRegistry& registry, Model& model, bool twoQueries) {
    HKEY key = 0;
    FUZZ_CHECK(registry.RegOpenKeyExA(tallomir::HKEY_DYN_DATA, tallomir::StatsKeyPath, 0, 0,
                                      &key) == tallomir::ERROR_SUCCESS);
    const bool found = model.Look();
    std::uint32_t type = 0, size = 0;
    if (twoQueries) {
        const auto r =
            registry.RegQueryValueExA(key, tallomir::BytesRecvdValueName, &type, nullptr, &size);
        FUZZ_CHECK(r == (found ? tallomir::ERROR_SUCCESS : tallomir::ERROR_FILE_NOT_FOUND));
        FUZZ_CHECK(!found || (type == tallomir::REG_BINARY && size == 4));
    }
    std::uint8_t data[4] = {};
    size = sizeof data;
    const auto r =
        registry.RegQueryValueExA(key, tallomir::BytesRecvdValueName, &type, data, &size);
    FUZZ_CHECK(r == (found ? tallomir::ERROR_SUCCESS : tallomir::ERROR_FILE_NOT_FOUND));
    if (found) {
        const std::uint32_t value =
            data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        FUZZ_CHECK(value == static_cast<std::uint32_t>(model.total));
    }
    FUZZ_CHECK(registry.RegCloseKey(key) == tallomir::ERROR_SUCCESS);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const char* name : Names)
        fs::remove_all(Root() / name);
    tallomir::SysfsRegistry registry(Root().string());
    Model model;
    std::size_t at = 0;
    const auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    for (int steps = 0; at < size && steps < 64; ++steps) {
        const std::uint8_t step = byte();
        const std::string name = Names[(step >> 3) % NameCount];
        const fs::path folder = Root() / name;
        const unsigned what = step % 8;
        if (what < FileCount) {
            std::string bytes;
            for (std::size_t n = byte() % 48; n > 0 && at < size; --n)
                bytes += static_cast<char>(byte());
            // Long files now and then, beyond what the counter reads of them.
            if (byte() % 8 == 0)
                bytes += std::string(Files[what].limit, bytes.empty() ? '7' : bytes.back());
            Write(folder / Files[what].path, bytes);
            model.fixture[name].files[what] = bytes;
        } else if (what == 4) {
            fs::remove_all(folder);
            model.fixture.erase(name);
        } else if (what == 5) {
            // A folder where the file should be: not a file, and never read.
            const unsigned f = byte() % FileCount;
            fs::remove_all(folder / Files[f].path);
            fs::create_directories(folder / Files[f].path);
            model.fixture[name].files[f].reset();
        } else {
            CheckRead(registry, model, what == 6);
        }
    }
    CheckRead(registry, model, true);
    FUZZ_CHECK(registry.OpenHandleCount() == 0);
    return 0;
}
