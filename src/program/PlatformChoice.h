// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <optional>
#include <string>

namespace tallomir {

/// The value for QT_QPA_PLATFORM that the program sets before its application object exists,
/// or nothing to set. Takes the environment's QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY
/// (nullptr where unset; an empty value counts as unset).
///
/// A platform that the user chose is used as chosen. Otherwise the X11 plugin comes first
/// wherever an X display is named: "xcb;wayland" makes Qt take the first plugin that starts,
/// so Wayland only when that display cannot be opened. On a Wayland session that X display is
/// XWayland, where the window learns of a minimise, hides in the tray and comes back at its
/// place; a Wayland client can do none of these. Without an X display: Wayland where a
/// compositor is named, else Qt's own default.
std::optional<std::string> QtPlatformToSet(const char* chosen, const char* display,
                                           const char* waylandDisplay);

/// The line for standard error once Qt has started on a platform: said only where the X display
/// that was named could not be opened and Qt fell back to Wayland (set: what QtPlatformToSet
/// returned; taken: QGuiApplication::platformName()). Empty otherwise.
std::string PlatformFallbackNote(const std::optional<std::string>& set, const std::string& taken,
                                 const char* display);

} // namespace tallomir
