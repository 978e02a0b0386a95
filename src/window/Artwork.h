// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QIcon>
#include <QPixmap>

namespace tallomir {

/// The window's pictures (src/window/resources), decoded when the program is built.
enum class Artwork {
    Start,    // the start button's glyph
    Stop,     // the stop button's glyph
    Folder,   // the WAV button's glyph: normal and greyed side by side
    Bullet,   // the dot before the inactivity fields
    MainIcon, // the window's icon
    Tray,     // the tray's icon
    Tray22,   // the tray's icon drawn at 22, 24, 32 and 48 pixels, for trays that draw it larger
    Tray24,
    Tray32,
    Tray48,
};

/// One picture, as a pixmap of its own.
QPixmap ArtworkPixmap(Artwork which);

/// The tray's icon at every size it is drawn at: `tray` (the 16-pixel picture that the window's
/// tray list holds) and its larger drawings, so that a tray that shows it larger does not scale
/// the small one up.
QIcon TrayIconSizes(const QPixmap& tray);

} // namespace tallomir
