#pragma once
// The launcher's startup notification (the busy cursor, the entry that spins in a task bar)
// ends once the window it waited for is shown.
#include <string>

class QWidget;

namespace tallomir {

/// Ends the notification that id names, on X11 (the startup-notification protocol's "remove"
/// message, sent from the window). Nothing for an empty id or on another platform. Qt ends the
/// program's own launch when it first shows the window; a later start that hands over and ends
/// without a window passes its id on for this.
void EndStartupNotice(QWidget& window, const std::string& id);

} // namespace tallomir
