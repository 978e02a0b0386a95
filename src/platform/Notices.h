#pragma once
#include <functional>

#include "base/Exception.h"

namespace tallomir {

/// A desktop notification that warns whoever is at the machine before it goes down.
class IWarning {
  public:
    virtual ~IWarning() = default;
    /// Shows the warning, in place of one still shown: its summary, and its body where the
    /// notification can carry a "Detener" button or bodyWithoutButton where it cannot (texts in
    /// Windows-1252). onStop runs when the user presses "Detener", onOpen when the user clicks
    /// the notification itself; both from the event loop. Returns at once; with no notification
    /// service nothing happens and nothing is reported.
    virtual void Show(const AnsiString& summary, const AnsiString& body,
                      const AnsiString& bodyWithoutButton, std::function<void()> onStop,
                      std::function<void()> onOpen) = 0;
    /// Closes the warning shown, or on its way; afterwards neither handler runs. Returns at once;
    /// harmless when none is shown.
    virtual void Close() = 0;
};

/// The system's record of what the program did, read back with `journalctl -t tallomir`.
class IJournal {
  public:
    virtual ~IJournal() = default;
    /// Writes one line (Windows-1252) under the program's identifier. Returns at once; where no
    /// journal or system log is listening nothing is written.
    virtual void Write(const AnsiString& line) = 0;
};

} // namespace tallomir
