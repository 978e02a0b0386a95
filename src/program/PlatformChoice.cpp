// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/PlatformChoice.h"

namespace tallomir {

namespace {

// Picks the platform value for Qt from three environment values and, once Qt runs, words a note if
// X was passed over. Null and empty both count as unset, and the callers pass the values in:
// nothing is read from the environment here.
bool Named(const char* value) {
    return value != nullptr && *value != '\0';
}

} // namespace

std::optional<std::string> QtPlatformToSet(const char* chosen, const char* display,
                                           const char* waylandDisplay) {
    if (Named(chosen))
        return std::nullopt;
    if (Named(display))
        return "xcb;wayland";
    if (Named(waylandDisplay))
        return "wayland";
    return std::nullopt;
}

std::string PlatformFallbackNote(const std::optional<std::string>& set, const std::string& taken,
                                 const char* display) {
    // Only the value that puts X first can lead to a note, so this text must stay the same as the
    // one QtPlatformToSet returns.
    if (!set || *set != "xcb;wayland" || taken == "xcb")
        return {};
    return std::string("Tallomir: no se ha podido abrir la pantalla X \u00ab") +
           (Named(display) ? display : "") +
           "\u00bb (\u00bfXAUTHORITY?); la ventana usa la plataforma \u00ab" + taken +
           "\u00bb de Qt.";
}

} // namespace tallomir
