// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The launcher's startup notification (the busy cursor, the entry that spins in a task bar)
// ends once the window it waited for is shown.
#include <cstdint>
#include <string>

namespace tallomir {

/// Ends the notification that id names, on X11 (the startup-notification protocol's "remove"
/// message). It is sent from `window` where given, else from a window of its own made for the
/// message, as a launcher sends its own. Nothing for an empty id or on another platform.
///
/// Qt ends the program's own launch when it first shows the window; these it never ends: the id
/// of a later start that hands over and ends without a window, and the activation tokens that a
/// desktop hands over with a click (a notification's action, a tray icon's activation), for
/// which it opened a startup sequence of its own. Qt uses such a token only on Wayland.
void EndStartupNotice(const std::string& id, std::uint32_t window = 0);

} // namespace tallomir
