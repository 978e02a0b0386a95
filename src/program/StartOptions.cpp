// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/StartOptions.h"

#include <QString>
#include <iterator>

#include "base/Ansi.h"
#include "program/AppBus.h"

namespace tallomir {

namespace {

// One option of Start by its key: 1 when taken, 0 when the key is unknown or of another type.
int ReadEntry(sd_bus_message* m, const std::string& key, CommandOptions& o,
              std::string& startupId) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0)
        return r;
    const std::string signature = contents ? contents : "";
    const auto is = [&](const char* name) { return key == name; };
    if (signature == "s") {
        const char* s = nullptr;
        if ((r = sd_bus_message_read(m, "v", "s", &s)) < 0)
            return r;
        const auto text = [s] { return ToAnsi(QString::fromUtf8(s)); };
        if (is(appbus::KeyTime))
            o.time = text();
        else if (is(appbus::KeyInactivity))
            o.inactivity = text();
        else if (is(appbus::KeyLink))
            o.link = text();
        else if (is(appbus::KeyProgram))
            o.program = text();
        else if (is(appbus::KeyAt))
            o.at = text();
        else if (is(appbus::KeyWav)) // a client that sends the path as text
            o.wav = s;
        else if (is(appbus::KeyStartupId))
            startupId = s;
        else
            return 0;
        return 1;
    }
    if (signature == "b") {
        bool* const flags[] = {&o.hangUp,  &o.shutDown,  &o.restart,       &o.start,
                               &o.suspend, &o.hibernate, &o.programChecked};
        const char* const keys[] = {
            appbus::KeyHangUp,  appbus::KeyShutDown,  appbus::KeyRestart,       appbus::KeyStart,
            appbus::KeySuspend, appbus::KeyHibernate, appbus::KeyProgramChecked};
        for (std::size_t i = 0; i < std::size(keys); ++i)
            if (is(keys[i])) {
                int b = 0;
                if ((r = sd_bus_message_read(m, "v", "b", &b)) < 0)
                    return r;
                *flags[i] = b != 0;
                return 1;
            }
        return 0;
    }
    if (signature == "ay" && is(appbus::KeyWav)) {
        const void* bytes = nullptr;
        std::size_t size = 0;
        if ((r = sd_bus_message_enter_container(m, 'v', "ay")) < 0 ||
            (r = sd_bus_message_read_array(m, 'y', &bytes, &size)) < 0)
            return r;
        // GLib's byte strings (gdbus's b'...') end in one NUL, which is no part of the path;
        // any other NUL stays, and the check refuses it rather than cut the path there.
        const char* path = static_cast<const char*>(bytes);
        if (size > 0 && path[size - 1] == '\0')
            --size;
        o.wav = size ? std::string(path, size) : std::string();
        return sd_bus_message_exit_container(m) < 0 ? -EINVAL : 1;
    }
    return 0;
}

} // namespace

// The options of Start. Returns a negative errno when the message cannot be read; wrongKey
// names an option that is unknown or of the wrong type.
int ReadStartOptions(sd_bus_message* m, CommandOptions& o, std::string& startupId,
                     std::string& wrongKey) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0)
            return r;
        if ((r = ReadEntry(m, key, o, startupId)) < 0)
            return r;
        if (r == 0) {
            wrongKey = key;
            return 0;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// The desktop's token for the window, from Activate's platform data.
std::string StartupIdOf(sd_bus_message* m) {
    std::string id;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0)
        return id;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0 ||
            sd_bus_message_peek_type(m, &type, &contents) < 0)
            break;
        const char* value = nullptr;
        if (std::string(key) == appbus::KeyStartupId && contents && std::string(contents) == "s" &&
            sd_bus_message_read(m, "v", "s", &value) >= 0)
            id = value;
        else if (sd_bus_message_skip(m, "v") < 0)
            break;
        if (sd_bus_message_exit_container(m) < 0)
            break;
    }
    return id;
}

} // namespace tallomir
