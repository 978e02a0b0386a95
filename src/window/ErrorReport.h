// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <functional>

#include "base/Exception.h"

namespace tallomir {

/// The window's default error report: a failure that escapes an event handler, a tick or a menu
/// click is shown in a box, one report at a time, and the program goes on. The program's
/// application object makes the one report, which installs itself while it lives; under a plain
/// application object there is none, and a failure goes on to the caller.
class ErrorReport {
  public:
    ErrorReport();
    ~ErrorReport();
    ErrorReport(const ErrorReport&) = delete;
    ErrorReport& operator=(const ErrorReport&) = delete;

    /// The report that lives now, or none.
    static ErrorReport* Installed();

    /// Runs body; a failure that escapes it is shown in the report. The one place where the
    /// program's failures are caught.
    void Guard(const std::function<void()>& body);

    /// Shows the report for a message, unless a report is already open.
    void Report(const AnsiString& message);

    /// Whether the report is open now.
    bool Showing() const { return open_; }

    /// Replaces the box that shows the report (tests record it instead).
    void SetReporter(std::function<void(const AnsiString& text)> reporter);

  private:
    std::function<void(const AnsiString&)> reporter_;
    bool open_ = false;
};

/// Runs one event handler. A failure that escapes it is shown in the error report and the
/// program goes on; catching it here, at the handler's edge, keeps it from unwinding through
/// the toolkit. Without a report, the failure goes on to the caller.
void RunHandler(const std::function<void()>& handler);

/// Connects a signal to a handler of the window that runs inside RunHandler, so that no handler
/// can miss the guard. The signal's arguments are not passed on.
template <typename Sender, typename Signal>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, QObject* context,
                                       std::function<void()> handler) {
    return QObject::connect(sender, signal, context,
                            [handler = std::move(handler)] { RunHandler(handler); });
}

} // namespace tallomir
