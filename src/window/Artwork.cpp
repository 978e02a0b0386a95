#include "window/Artwork.h"

#include <QImage>
#include <iterator>

#include "window/ArtworkPixels.h"

namespace tallomir {

QPixmap ArtworkPixmap(Artwork picture) {
    const auto index = static_cast<std::size_t>(picture);
    if (index >= std::size(artwork_pixels::pictures))
        return {};
    const artwork_pixels::Picture& pixels = artwork_pixels::pictures[index];
    // The image reads the built-in array in place; the pixmap takes a copy of its own.
    const QImage image(reinterpret_cast<const uchar*>(pixels.argb), pixels.width, pixels.height,
                       pixels.width * 4, QImage::Format_ARGB32);
    return QPixmap::fromImage(image);
}

} // namespace tallomir
