// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Countdown.Start's options: the input drives the making of a real sd-bus message holding an
// a{sv} (any type under any key, nested variants, arrays, structs and dictionaries among them),
// which the service's own reader then reads. Every message is either taken whole, with exactly
// the options it carries, or refused with InvalidArgs: never half taken. The same dictionary
// read as Activate's platform data gives the startup notification's token alone.
#include <QString>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <vector>

#include "FuzzCheck.h"
#include "base/Ansi.h"
#include "program/StartOptions.h"

namespace {

using tallomir::CommandOptions;

// The type codes in the order the maker picks them: basic ones, variant, array, dictionary,
// struct.
constexpr const char TypeCodes[] = "sbynqiuxtdogva{(";

const char* const Keys[] = {"tiempo",    "colgar",
                            "wav",       "apagar",
                            "reiniciar", "inactividad",
                            "empezar",   "desktop-startup-id",
                            "red",       "suspender",
                            "hibernar",  "cuando-acabe",
                            "a-las",     "cuando-acabe-comprobado"};
constexpr std::size_t KeyCount = std::size(Keys);

// The input, read a byte or a run at a time; zeros once it is used up.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    std::string Bytes(std::size_t most) {
        const std::size_t n = std::min<std::size_t>(Byte() % (most + 1), size);
        std::string s(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return s;
    }
    // A string the bus carries: UTF-8 with no NUL (a bus refuses others before any reader).
    std::string Text(std::size_t most) {
        std::string s = Bytes(most);
        std::erase(s, '\0');
        if (QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8().toStdString() !=
            s)
            for (char& ch : s)
                ch = static_cast<char>((static_cast<unsigned char>(ch) & 0x7F) | 0x20);
        return s;
    }
};

// The value of one entry as it was made: what a reader of its type finds in it.
struct Made {
    std::string text;
    bool flag = false;
    std::string bytes;
};

struct Maker {
    sd_bus_message* m;
    Input& in;
    Made last;
    bool failed = false;

    void Check(int r) { failed = failed || r < 0; }

    // A type: a byte that is a D-Bus type code stands for that type (so that a dictionary of
    // them helps); any other picks one by its value.
    static int TypeChoice(std::uint8_t byte) {
        const char* code = byte ? std::strchr(TypeCodes, byte) : nullptr;
        return code ? static_cast<int>(code - TypeCodes) : byte % 16;
    }
    std::string Type(int depth) { return Type(depth, in.Byte()); }
    std::string Type(int depth, std::uint8_t byte) {
        static const char basic[] = "sbynqiuxtdog";
        const int choice = TypeChoice(byte);
        if (choice < 12 || depth > 4)
            return std::string(1, basic[choice % 12]);
        if (choice == 12)
            return "v";
        if (choice == 13)
            return "a" + Type(depth + 1);
        if (choice == 14)
            return std::string("a{") + "syu"[in.Byte() % 3] + Type(depth + 1) + "}";
        return "(" + Type(depth + 1) + Type(depth + 1) + ")";
    }

    // The end of the one complete type that starts at pos.
    static std::size_t End(const std::string& sig, std::size_t pos) {
        if (sig[pos] == 'a')
            return End(sig, pos + 1);
        if (sig[pos] == '(' || sig[pos] == '{') {
            std::size_t at = pos + 1;
            while (sig[at] != ')' && sig[at] != '}')
                at = End(sig, at);
            return at + 1;
        }
        return pos + 1;
    }

    void Basic(char type) {
        const std::uint64_t n = in.Byte() | std::uint64_t{in.Byte()} << 8;
        switch (type) {
        case 's':
            last.text = in.Text(40);
            Check(sd_bus_message_append_basic(m, 's', last.text.c_str()));
            return;
        case 'o':
            Check(sd_bus_message_append_basic(m, 'o', n % 2 ? "/" : "/tallomir/x"));
            return;
        case 'g':
            Check(sd_bus_message_append_basic(m, 'g', n % 2 ? "s" : "a{sv}"));
            return;
        case 'b': {
            const int b = static_cast<int>(n & 1);
            last.flag = b != 0;
            Check(sd_bus_message_append_basic(m, 'b', &b));
            return;
        }
        case 'd': {
            const double d = static_cast<double>(n) / 7;
            Check(sd_bus_message_append_basic(m, 'd', &d));
            return;
        }
        default: {
            const std::uint64_t wide = n * 0x9E3779B97F4A7C15ULL;
            Check(sd_bus_message_append_basic(m, type, &wide));
            return;
        }
        }
    }

    // Appends one value of the type at pos of sig.
    void Value(const std::string& sig, std::size_t pos, int depth) {
        if (failed)
            return;
        const std::size_t end = End(sig, pos);
        const std::string type = sig.substr(pos, end - pos);
        if (type == "ay") {
            last.bytes = in.Bytes(64);
            Check(sd_bus_message_append_array(m, 'y', last.bytes.data(), last.bytes.size()));
        } else if (type[0] == 'v') {
            const std::string inner = Type(depth + 1);
            Check(sd_bus_message_open_container(m, 'v', inner.c_str()));
            Value(inner, 0, depth + 1);
            Check(sd_bus_message_close_container(m));
        } else if (type[0] == 'a') {
            const std::string element = type.substr(1);
            const bool entry = element[0] == '{';
            const std::string contents = entry ? element.substr(1, element.size() - 2) : element;
            Check(sd_bus_message_open_container(m, 'a', element.c_str()));
            for (int count = in.Byte() % 4; count > 0 && !failed; --count) {
                if (!entry) {
                    Value(element, 0, depth + 1);
                    continue;
                }
                Check(sd_bus_message_open_container(m, 'e', contents.c_str()));
                for (std::size_t at = 0; at < contents.size(); at = End(contents, at))
                    Value(contents, at, depth + 1);
                Check(sd_bus_message_close_container(m));
            }
            Check(sd_bus_message_close_container(m));
        } else if (type[0] == '(') {
            const std::string contents = type.substr(1, type.size() - 2);
            Check(sd_bus_message_open_container(m, 'r', contents.c_str()));
            for (std::size_t at = 0; at < contents.size(); at = End(contents, at))
                Value(contents, at, depth + 1);
            Check(sd_bus_message_close_container(m));
        } else {
            Basic(type[0]);
        }
    }
};

// What the service is to make of one entry: its key and the type it was sent as.
struct Entry {
    std::string key;
    std::string type;
    Made value;
};

// Applies an entry as the service promises; false for an unknown key or one of another type.
bool Apply(const Entry& e, CommandOptions& o, std::string& startupId) {
    const auto text = [&] { return tallomir::ToAnsi(QString::fromUtf8(e.value.text.c_str())); };
    if (e.type == "s") {
        if (e.key == "tiempo")
            o.time = text();
        else if (e.key == "inactividad")
            o.inactivity = text();
        else if (e.key == "red")
            o.link = text();
        else if (e.key == "cuando-acabe")
            o.program = text();
        else if (e.key == "a-las")
            o.at = text();
        else if (e.key == "wav")
            o.wav = e.value.text;
        else if (e.key == "desktop-startup-id")
            startupId = e.value.text;
        else
            return false;
        return true;
    }
    if (e.type == "b") {
        bool* const flag = e.key == "colgar"                    ? &o.hangUp
                           : e.key == "apagar"                  ? &o.shutDown
                           : e.key == "reiniciar"               ? &o.restart
                           : e.key == "empezar"                 ? &o.start
                           : e.key == "suspender"               ? &o.suspend
                           : e.key == "hibernar"                ? &o.hibernate
                           : e.key == "cuando-acabe-comprobado" ? &o.programChecked
                                                                : nullptr;
        if (flag)
            *flag = e.value.flag;
        return flag != nullptr;
    }
    if (e.type == "ay" && e.key == "wav") {
        std::string path = e.value.bytes;
        if (!path.empty() && path.back() == '\0')
            path.pop_back(); // a GLib byte string's one ending NUL
        o.wav = path;
        return true;
    }
    return false;
}

bool Same(const CommandOptions& a, const CommandOptions& b) {
    return a.time == b.time && a.hangUp == b.hangUp && a.restart == b.restart &&
           a.shutDown == b.shutDown && a.wav == b.wav && a.inactivity == b.inactivity &&
           a.start == b.start && a.stop == b.stop && a.state == b.state && a.link == b.link &&
           a.suspend == b.suspend && a.hibernate == b.hibernate && a.program == b.program &&
           a.at == b.at && a.programChecked == b.programChecked;
}

sd_bus* Bus() {
    // A bus that is never connected to anything: one end of a socket pair of the process's own,
    // which is all that sd-bus asks before it makes messages.
    static sd_bus* const bus = [] {
        int fds[2];
        sd_bus* b = nullptr;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) < 0 ||
            sd_bus_new(&b) < 0 || sd_bus_set_fd(b, fds[0], fds[0]) < 0 || sd_bus_start(b) < 0) {
            std::fprintf(stderr, "fuzz_start_options: no bus object\n");
            std::abort();
        }
        return b;
    }();
    return bus;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sd_bus_message* m = nullptr;
    FUZZ_CHECK(sd_bus_message_new_method_call(Bus(), &m, "org.tallomir.Tallomir",
                                              "/org/tallomir/Tallomir", "org.tallomir.Countdown",
                                              "Start") >= 0);
    Input in{data, size};
    Maker maker{m, in, {}};
    std::vector<Entry> entries;
    maker.Check(sd_bus_message_open_container(m, 'a', "{sv}"));
    while (in.size > 0 && entries.size() < 16 && !maker.failed) {
        const std::uint8_t pick = in.Byte();
        Entry e;
        e.key = pick % (KeyCount + 2) < KeyCount ? Keys[pick % (KeyCount + 2)] : in.Text(24);
        // The types the keys take, most of the time; any other type else.
        const std::uint8_t typeByte = in.Byte();
        const bool code = typeByte && std::strchr(TypeCodes, typeByte);
        e.type = code                ? maker.Type(1, typeByte)
                 : typeByte % 6 == 0 ? "s"
                 : typeByte % 6 == 1 ? "b"
                 : typeByte % 6 == 2 ? "ay"
                                     : maker.Type(1);
        maker.Check(sd_bus_message_open_container(m, 'e', "sv"));
        maker.Check(sd_bus_message_append_basic(m, 's', e.key.c_str()));
        maker.Check(sd_bus_message_open_container(m, 'v', e.type.c_str()));
        maker.last = {};
        maker.Value(e.type, 0, 1);
        e.value = maker.last;
        maker.Check(sd_bus_message_close_container(m));
        maker.Check(sd_bus_message_close_container(m));
        entries.push_back(e);
    }
    maker.Check(sd_bus_message_close_container(m));
    maker.Check(sd_bus_message_seal(m, 1, 0));
    maker.Check(sd_bus_message_rewind(m, 1));
    if (maker.failed) { // the making itself was refused: no message to read
        sd_bus_message_unref(m);
        return 0;
    }

    CommandOptions expected;
    std::string expectedStartupId;
    std::optional<std::string> expectedWrongKey;
    for (const Entry& e : entries)
        if (!Apply(e, expected, expectedStartupId)) {
            expectedWrongKey = e.key;
            break;
        }

    CommandOptions read;
    std::string startupId, wrongKey;
    const int r = tallomir::ReadStartOptions(m, read, startupId, wrongKey);
    if (r < 0) {
        // The service hands the error on, and sd-bus answers with the error of its errno.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_error_set_errno(&error, r);
        FUZZ_CHECK(sd_bus_error_has_name(&error, SD_BUS_ERROR_INVALID_ARGS));
        sd_bus_error_free(&error);
        FUZZ_CHECK(expectedWrongKey.has_value());
    } else if (expectedWrongKey) {
        FUZZ_CHECK(r == 0 && wrongKey == *expectedWrongKey);
    } else {
        // Taken whole: every option as it was sent, and nothing of the message left unread.
        FUZZ_CHECK(r > 0 && wrongKey.empty());
        FUZZ_CHECK(Same(read, expected) && startupId == expectedStartupId);
        FUZZ_CHECK(sd_bus_message_at_end(m, 1) > 0);
        const tallomir::AnsiString wrong = tallomir::CheckOptions(read);
        FUZZ_CHECK(wrong.find('\n') == std::string::npos);
    }
    // The same options as Activate's platform data: only the startup notification's token is
    // read from them, the latest one sent as a string, whatever else they hold.
    std::string token;
    for (const Entry& e : entries)
        if (e.key == "desktop-startup-id" && e.type == "s")
            token = e.value.text;
    FUZZ_CHECK(sd_bus_message_rewind(m, 1) >= 0);
    FUZZ_CHECK(tallomir::StartupIdOf(m) == token);
    sd_bus_message_unref(m);
    return 0;
}
