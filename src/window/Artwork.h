#pragma once
#include <QPixmap>

namespace tallomir {

/// The window's pictures.
enum class Artwork { Start, Stop, Folder, Bullet, MainIcon, Tray };

/// A picture of the window, drawn from pixels built into the program (decoded from
/// src/window/resources/*.png when it is built): no image file is read, so none of Qt's image
/// plugins is loaded for them.
QPixmap ArtworkPixmap(Artwork picture);

} // namespace tallomir
