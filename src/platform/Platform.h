// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <functional>

#include "base/DateTime.h"

namespace tallomir {

class IRegistry;
class IRemoteAccess;
class ISoundPlayer;
class IPower;
class IFileDialog;
class ITrayShell;
class IKeepAwake;
class IWarning;
class IJournal;
class ITaskbarProgress;
class INetworkLinks;

/// The system's wall clock. Time is measured in UTC, so that a change of summer time or of time
/// zone neither lengthens nor shortens what is measured; local time is only for showing a time
/// of day.
class IClock {
  public:
    virtual ~IClock() = default;
    /// The current date and time in UTC, in whole milliseconds.
    virtual TDateTime Now() const = 0;
    /// The local date and time of an instant given in UTC, under the time zone's rules now in
    /// force.
    virtual TDateTime ToLocal(TDateTime utc) const = 0;
    /// The instant in UTC at which the local clock, under the time zone's rules now in force,
    /// first reads the given local date and time: the earlier of a time that the autumn change
    /// shows twice, and the instant of the spring change for a time that it skips (the clock
    /// then reads a later time at once). Found through ToLocal alone.
    TDateTime FromLocal(TDateTime local) const;
};

// Flags and answers of the system message box.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// The system message box, owned by the main window.
class IMessageBox {
  public:
    virtual ~IMessageBox() = default;
    /// Shows a modal box with the text (a carriage return breaks the line), caption, icon and
    /// buttons of the flags; returns the answer (IDOK, IDYES, IDNO).
    virtual int MessageBoxA(const AnsiString& text, const AnsiString& caption, unsigned flags) = 0;
    /// The number of the box that the next MessageBoxA shows: each box has its own, from 1 on,
    /// by which Answer closes it. 0 where a box cannot be closed but by its user.
    virtual unsigned NextBox() const { return 0; }
    /// Closes the open box of that number as if its user had answered (IDOK, IDYES, IDNO):
    /// that box alone. Nothing when no box of that number is open.
    virtual void Answer(unsigned box, int answer) {
        (void)box;
        (void)answer;
    }
};

/// The period of the main window's timer, in milliseconds.
constexpr int TimerIntervalMs = 200;

/// The main window's periodic timer. A tick need not wake the process every interval: the
/// handler says when it needs the next one (SetNextTick), and the process sleeps until then.
class ITimer {
  public:
    virtual ~ITimer() = default;
    /// Switches the timer on or off. Switching on from off makes the first tick come one
    /// interval later; switching on while on, or off while off, changes nothing. Raises
    /// EOutOfResources "Not enough timers available" when no timer can be had.
    virtual void SetEnabled(bool enabled) = 0;
    /// Whether the timer is on.
    virtual bool Enabled() const = 0;
    /// The handler that every tick calls.
    virtual void SetOnTimer(std::function<void()> handler) = 0;
    /// While on: the next tick comes ms milliseconds from now (0: as soon as the event loop
    /// turns), measured on a clock that counts a suspend; the ticks after it come one interval
    /// apart again until this is called anew. A handler that fails before it calls this thus
    /// gets its next tick one interval later. Nothing while off.
    virtual void SetNextTick(std::int64_t ms) { (void)ms; }
    /// The handler called when the wall clock was set (not slewed), or the machine woke from a
    /// suspend, while the timer is on: times derived from the wall clock are to be taken anew.
    virtual void SetOnClockSet(std::function<void()> handler) { (void)handler; }
};

/// The user's regional settings, read afresh on every call.
class ILocale {
  public:
    virtual ~ILocale() = default;
    /// The first character of the time separator; ':' where the locale gives none.
    virtual char TimeSeparator() const = 0;
    /// The thousands separator; ',' where the locale gives none.
    virtual char ThousandSeparator() const = 0;
    /// The decimal separator; '.' where the locale gives none.
    virtual char DecimalSeparator() const = 0;
};

/// The platform services the main window uses. Pointers that a test leaves null stand for a
/// capability it does not exercise; the window then skips that call.
struct Platform {
    IClock* clock = nullptr;
    IMessageBox* messageBox = nullptr;
    ITimer* timer = nullptr;
    ILocale* locale = nullptr;
    IRegistry* registry = nullptr;
    IRemoteAccess* remoteAccess = nullptr;
    ISoundPlayer* sound = nullptr;
    IPower* power = nullptr;
    IFileDialog* fileDialog = nullptr;
    ITrayShell* tray = nullptr;
    IKeepAwake* keepAwake = nullptr;
    IWarning* warning = nullptr;
    IJournal* journal = nullptr;
    ITaskbarProgress* progress = nullptr;
    /// The links the received-bytes counter adds up (on Linux, those the registry reads).
    INetworkLinks* links = nullptr;
};

} // namespace tallomir
