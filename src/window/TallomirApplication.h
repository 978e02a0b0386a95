#pragma once
#include <QApplication>
#include <functional>

#include "base/Exception.h"

namespace tallomir {

/// The application object: catches the failures that escape an event handler, a tick or a
/// menu click and shows them in the default error report, one report at a time.
class TallomirApplication : public QApplication {
    Q_OBJECT
  public:
    TallomirApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// Runs body; a failure that escapes it is shown in the default error report. The one place
    /// where the program's failures are caught.
    void Guard(const std::function<void()>& body);

    /// Shows the default error report for a message, unless a report is already open.
    void ReportError(const AnsiString& message);

    /// Replaces the box that shows the report (tests record it instead).
    void SetReporter(std::function<void(const AnsiString& text)> reporter);

    /// Whether the event being handled came in while another event's handler was still under
    /// way: the window is inside one of its actions, waiting in a loop of its own (a question, a
    /// message box, the error report, a dialog, a bounded wait for a service).
    /// Counted on the calling thread alone.
    static bool Nested();

  private:
    std::function<void(const AnsiString&)> reporter_;
    bool reportOpen_ = false;
};

/// Runs one event handler. A failure that escapes it is shown in the default error report and
/// the program goes on; catching it here, at the handler's edge, keeps it from unwinding through
/// the toolkit. Under an application object without a report, the failure goes on to the caller.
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
