#include "window/Artwork.h"

#include <QImage>
#include <cstdint>
#include <iterator>

namespace tallomir {

namespace {

struct ArtworkPixels {
    int width;
    int height;
    const std::uint32_t* pixels;
};

// The pictures in the order of Artwork (src/window/CMakeLists.txt lists them).
#include "window/artwork_pixels.inc"

static_assert(std::size(artworkPixels) == static_cast<std::size_t>(Artwork::Tray) + 1);

} // namespace

QPixmap ArtworkPixmap(Artwork which) {
    const ArtworkPixels& picture = artworkPixels[static_cast<std::size_t>(which)];
    // The image reads the pixels where they lie; the pixmap takes a copy of its own.
    const QImage image(reinterpret_cast<const uchar*>(picture.pixels), picture.width,
                       picture.height, picture.width * 4, QImage::Format_ARGB32);
    return QPixmap::fromImage(image);
}

} // namespace tallomir
