// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <functional>

#include "base/Exception.h"

namespace tallomir {

/// The texts of the warning (Windows-1252): its summary, and the body that fits what the
/// notification shows of its "Detener" action.
struct WarningTexts {
    AnsiString summary;
    /// Where "Detener" is a button on the notification.
    AnsiString body;
    /// Where "Detener" is offered but perhaps not as a button (a menu of the notification's
    /// actions), or it is not known what the server draws.
    AnsiString bodyActionMaybeHidden;
    /// Where the notification cannot carry "Detener" at all.
    AnsiString bodyWithoutButton;
    bool operator==(const WarningTexts&) const = default;
};

/// A desktop notification that warns whoever is at the machine before it goes down.
class IWarning {
  public:
    virtual ~IWarning() = default;
    /// Gets ready for a warning that may come later: learns, without waiting, what the
    /// notification service can show. Called at a start; Show never waits for it.
    virtual void Prepare() {}
    /// Shows the warning, or gives the one shown (or on its way) these texts in its place.
    /// onStop runs when the user presses "Detener", onOpen when the user clicks the notification
    /// itself; both from the event loop. Returns at once; with no notification service nothing
    /// happens and nothing is reported.
    virtual void Show(const WarningTexts& texts, std::function<void()> onStop,
                      std::function<void()> onOpen) = 0;
    /// Whether the warning is shown, on its way, or was shown and put away by the user; false
    /// when it could not be shown (no service, an error, no answer), so that it is tried again.
    virtual bool Shown() const { return true; }
    /// Closes the warning shown, or on its way; afterwards neither handler runs. Returns at once;
    /// harmless when none is shown.
    virtual void Close() = 0;
};

/// How much a line of the record matters: what was done is a notice, what went wrong a warning
/// (syslog's levels, so that `journalctl -p warning` shows the faults alone).
enum class JournalPriority { Warning = 4, Notice = 5 };

/// The system's record of what the program did, read back with `journalctl -t tallomir`.
class IJournal {
  public:
    virtual ~IJournal() = default;
    /// Writes one line (Windows-1252) under the program's identifier. Returns at once; where no
    /// journal or system log is listening nothing is written.
    virtual void Write(const AnsiString& line, JournalPriority priority) = 0;
    /// Waits at most ms for the lines written so far to reach the record: before a request that
    /// may end the program at once.
    virtual void Flush(int /*ms*/) {}
};

} // namespace tallomir
