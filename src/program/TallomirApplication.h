#pragma once
#include <QApplication>

#include "window/ErrorReport.h"

namespace tallomir {

/// The application object: Qt's own texts in Spanish, the program's names for the desktop, and
/// the window's error report, which catches the failures that escape any event's handler.
class TallomirApplication : public QApplication {
    Q_OBJECT
  public:
    TallomirApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// Whether the event being handled came in while another event's handler was still under
    /// way: the window is inside one of its actions, waiting in a loop of its own (a question, a
    /// message box, the error report, a dialog, a bounded wait for a service).
    /// Counted on the calling thread alone.
    static bool Nested();

  private:
    ErrorReport report_;
};

} // namespace tallomir
