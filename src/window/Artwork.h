#pragma once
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
};

/// One picture, as a pixmap of its own.
QPixmap ArtworkPixmap(Artwork which);

} // namespace tallomir
