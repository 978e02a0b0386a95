// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The start that finds the program already running hands its options over, through sd-bus: it
// needs no application object and no display, so it also works from a terminal without one.
#include "program/AppClient.h"

#include <QString>
#include <chrono>
#include <cstdlib>
#include <systemd/sd-bus.h>
#include <thread>

#include "base/Ansi.h"
#include "program/AppBus.h"

namespace tallomir {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// sd-bus takes unsigned microseconds. A deadline that passed just before the call gives a negative
// duration, say -5 µs, which as unsigned would be a wait of nearly endless length, and a zero
// given to sd_bus_call means the library's default timeout. Hence the floor of 1.
std::uint64_t Usec(Clock::duration d) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::microseconds>(d).count()));
}

// sd-bus refuses to append a string that is not valid UTF-8, so single-byte text has to pass
// through here before it goes into a message.
std::string Utf8(const AnsiString& text) {
    return ToQString(text).toUtf8().toStdString();
}

// Closed without a flush: nothing is left to write once an answer came, and after giving up on
// a bus that hangs a flush would wait for it.
struct BusRef {
    sd_bus* bus = nullptr;
    ~BusRef() { sd_bus_close_unref(bus); }
};

struct MessageRef {
    sd_bus_message* m = nullptr;
    ~MessageRef() { sd_bus_message_unref(m); }
};

// sd_bus_error_free also resets the struct to empty, so one ErrorRef can serve several calls and
// still be freed by the destructor.
struct ErrorRef {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~ErrorRef() { sd_bus_error_free(&e); }
    bool Is(const char* name) const { return sd_bus_error_has_name(&e, name); }
};

// Waits until the connection is up (authenticated and greeted), at most until the deadline: a
// bus daemon that does not answer is as no bus.
bool WaitReady(sd_bus* bus, Clock::time_point deadline) {
    for (;;) {
        // Positive means ready, negative that the connection failed, and zero that the handshake
        // is still going on.
        int r = sd_bus_is_ready(bus);
        if (r != 0)
            return r > 0;
        // This is what moves the handshake forward. A positive result means that something was
        // done and more may be pending, so readiness is asked again before any sleep.
        r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return false;
        if (r > 0)
            continue;
        if (Clock::now() >= deadline)
            return false;
        // Sleeps until the socket has work or the time left runs out. Either way the loop goes
        // round and the checks above decide.
        if (sd_bus_wait(bus, Usec(deadline - Clock::now())) < 0)
            return false;
    }
}

// Adds one entry of an a{sv} dictionary, which the caller must have open. The first failure skips
// the remaining steps and is returned with the container still open, so the message can then only
// be dropped.
int AppendBool(sd_bus_message* m, const char* key, bool value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append(m, "s", key);
    if (r >= 0)
        r = sd_bus_message_append(m, "v", "b", static_cast<int>(value));
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

int AppendString(sd_bus_message* m, const char* key, const std::string& value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append(m, "s", key);
    if (r >= 0)
        r = sd_bus_message_append(m, "v", "s", value.c_str());
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

// A file path is raw bytes that need not be UTF-8, so it goes as a byte array instead of a string.
// That takes two nested containers, the variant inside the entry, closed in the reverse order.
int AppendBytes(sd_bus_message* m, const char* key, const std::string& value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append(m, "s", key);
    if (r >= 0)
        r = sd_bus_message_open_container(m, 'v', "ay");
    if (r >= 0)
        r = sd_bus_message_append_array(m, 'y', value.data(), value.size());
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

// The desktop's token for the window to take the focus with, where the launcher gave one.
int AppendPlatformData(sd_bus_message* m) {
    // The dictionary is sent even when it stays empty, because Activate's signature requires it. A
    // variable that is set but empty counts as not set.
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); r >= 0 && id && *id)
        r = AppendString(m, appbus::KeyStartupId, id);
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); r >= 0 && token && *token)
        r = AppendString(m, "activation-token", token);
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

// Only what was given becomes an entry: a time of 1:0:0 with suspend and start makes three, and a
// flag that is off is left out rather than sent as false. The service's OnStart refuses a key it
// does not know, so a new key has to be added on both sides.
int AppendOptions(sd_bus_message* m, const CommandOptions& o) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0 && o.time)
        r = AppendString(m, appbus::KeyTime, Utf8(*o.time));
    if (r >= 0 && o.hangUp)
        r = AppendBool(m, appbus::KeyHangUp, true);
    if (r >= 0 && o.wav)
        r = AppendBytes(m, appbus::KeyWav, *o.wav);
    if (r >= 0 && o.shutDown)
        r = AppendBool(m, appbus::KeyShutDown, true);
    if (r >= 0 && o.restart)
        r = AppendBool(m, appbus::KeyRestart, true);
    if (r >= 0 && o.inactivity)
        r = AppendString(m, appbus::KeyInactivity, Utf8(*o.inactivity));
    if (r >= 0 && o.link)
        r = AppendString(m, appbus::KeyLink, Utf8(*o.link));
    if (r >= 0 && o.suspend)
        r = AppendBool(m, appbus::KeySuspend, true);
    if (r >= 0 && o.hibernate)
        r = AppendBool(m, appbus::KeyHibernate, true);
    if (r >= 0 && o.program)
        r = AppendString(m, appbus::KeyProgram, Utf8(*o.program));
    if (r >= 0 && o.programChecked)
        r = AppendBool(m, appbus::KeyProgramChecked, true);
    if (r >= 0 && o.at)
        r = AppendString(m, appbus::KeyAt, Utf8(*o.at));
    if (r >= 0 && o.start)
        r = AppendBool(m, appbus::KeyStart, true);
    // The launcher's startup notification: the running window ends it when it is shown.
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); r >= 0 && id && *id)
        r = AppendString(m, appbus::KeyStartupId, id);
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

// NoAnswer also takes in a message that could not be built and any error that Call does not single
// out.
enum class Sent { Answered, Refused, Wrong, NoProgram, NoAnswer };

// One call to the running program, asked again while it owns the name but has not yet put up its
// object.
Sent Call(sd_bus* bus, const CommandOptions& options, MessageRef& reply, ErrorRef& error) {
    const char* interface = options.None() ? appbus::Application : appbus::Countdown;
    // Stop wins over State when both are set.
    const char* member = options.None()  ? "Activate"
                         : options.stop  ? "Stop"
                         : options.state ? "State"
                                         : "Start";
    // A start may have to wait for the user to answer a question in the window, so it has a
    // timeout of its own.
    const auto timeout = std::chrono::milliseconds(options.FillsWindow() ? appbus::StartTimeoutMs
                                                                         : appbus::CallTimeoutMs);
    // Fixed once, before the loop, so repeated attempts share one limit instead of each renewing
    // it.
    const auto settled = Clock::now() + std::chrono::milliseconds(appbus::SettleMs);
    for (;;) {
        // A message is sealed once sent, so each attempt builds a new one.
        MessageRef call;
        int r = sd_bus_message_new_method_call(bus, &call.m, appbus::Service, appbus::Path,
                                               interface, member);
        // Otherwise the bus could launch the program through service activation, and the call
        // would not come back as NoProgram.
        if (r >= 0)
            r = sd_bus_message_set_auto_start(call.m, 0);
        // Stop and State take no arguments and go out with an empty body.
        if (r >= 0 && options.None())
            r = AppendPlatformData(call.m);
        else if (r >= 0 && options.FillsWindow())
            r = AppendOptions(call.m, options);
        if (r < 0)
            return Sent::NoAnswer;
        // Clears what the previous attempt left, as the next call needs an empty error to fill in.
        sd_bus_error_free(&error.e);
        r = sd_bus_call(bus, call.m, Usec(timeout), &error.e, &reply.m);
        if (r >= 0)
            return Sent::Answered;
        if (error.Is(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.Is(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
            return Sent::NoProgram;
        // The service itself answers UnknownObject while it has no window yet, and the bus library
        // does so before the object is registered.
        const bool settling = error.Is(SD_BUS_ERROR_UNKNOWN_OBJECT) ||
                              error.Is(SD_BUS_ERROR_UNKNOWN_METHOD) ||
                              error.Is(SD_BUS_ERROR_UNKNOWN_INTERFACE);
        if (settling && Clock::now() < settled) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        if (error.Is(appbus::ErrorNotDone) || error.Is(appbus::ErrorNotRunning))
            return Sent::Refused;
        // An option that the running program finds wrong (the WAV went since it was looked at).
        if (error.Is(SD_BUS_ERROR_INVALID_ARGS))
            return Sent::Wrong;
        // Reached on a timeout, a lost connection, or a program still without its object when the
        // settling time is over.
        return Sent::NoAnswer;
    }
}

// Reads the reply in the order of its signature, bssas. If the first three fields cannot be read,
// the line is empty and running keeps the caller's value.
std::string ReadState(sd_bus_message* reply, bool& running) {
    CountdownState state;
    // sd-bus stores a boolean as an int, so a bool here would be written past its end.
    int on = 0;
    const char* left = nullptr;
    const char* ends = nullptr;
    if (sd_bus_message_read(reply, "bss", &on, &left, &ends) < 0)
        return {};
    state.running = on != 0;
    state.timeLeft = ToAnsi(QString::fromUtf8(left));
    state.endsAt = ToAnsi(QString::fromUtf8(ends));
    if (sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
        const char* action = nullptr;
        // The read returns zero at the end of the array, which ends the loop.
        while (sd_bus_message_read(reply, "s", &action) > 0)
            state.actions.push_back(ToAnsi(QString::fromUtf8(action)));
        sd_bus_message_exit_container(reply);
    }
    running = state.running;
    return Utf8(StateLine(state));
}

} // namespace

HandOver HandOverToRunningProgram(const CommandOptions& options) {
    HandOver result;
    BusRef bus;
    // Opening only begins the connection, so it is WaitReady that finds out whether the bus
    // answers.
    if (sd_bus_open_user(&bus.bus) < 0 ||
        !WaitReady(bus.bus, Clock::now() + std::chrono::milliseconds(appbus::CallTimeoutMs))) {
        result.noProgram = result.noBus = true;
        return result;
    }
    MessageRef reply;
    ErrorRef error;
    const Sent sent = Call(bus.bus, options, reply, error);
    switch (sent) {
    case Sent::NoProgram:
        result.noProgram = true;
        break;
    case Sent::Answered:
        // Only State has a reply worth reading. For the other calls the answer itself is the
        // success, and exitCode keeps its default, ExitDone.
        if (options.state) {
            bool running = false;
            result.out = ReadState(reply.m, running);
            result.exitCode = running ? ExitDone : ExitNotRunning;
        }
        break;
    case Sent::Refused:
    case Sent::Wrong:
        result.exitCode = sent == Sent::Wrong ? ExitBadCommandLine : ExitNotDone;
        result.err = error.e.message ? error.e.message : "";
        break;
    case Sent::NoAnswer:
        // noProgram stays false, since this outcome does not show that the name is free.
        result.exitCode = ExitNotDone;
        result.err = Utf8("Tallomir est\xE1 en marcha pero no ha contestado") +
                     (error.e.message ? std::string(": ") + error.e.message : std::string()) + ".";
        break;
    }
    return result;
}

} // namespace tallomir
