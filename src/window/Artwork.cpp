// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/Artwork.h"

#include <QImage>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace tallomir {

namespace {

struct ArtworkPixels {
    std::string_view name;
    int width;
    int height;
    const std::uint32_t* pixels;
};

// The pictures as src/window/CMakeLists.txt lists them.
#include "window/artwork_pixels.inc"

// Their files, in the order of Artwork: a list in another order fails to build.
constexpr std::string_view ArtworkFiles[] = {
    "start", "stop",    "folder",  "bullet",  "mainicon",
    "tray",  "tray-22", "tray-24", "tray-32", "tray-48",
};

constexpr bool InArtworkOrder() {
    if (std::size(artworkPixels) != std::size(ArtworkFiles))
        return false;
    for (std::size_t i = 0; i < std::size(ArtworkFiles); ++i)
        if (artworkPixels[i].name != ArtworkFiles[i])
            return false;
    return true;
}
static_assert(InArtworkOrder(), "src/window/CMakeLists.txt lists the pictures out of order");

} // namespace

QPixmap ArtworkPixmap(Artwork which) {
    const ArtworkPixels& picture = artworkPixels[static_cast<std::size_t>(which)];
    // The image reads the pixels where they lie; the pixmap takes a copy of its own.
    const QImage image(reinterpret_cast<const uchar*>(picture.pixels), picture.width,
                       picture.height, picture.width * 4, QImage::Format_ARGB32);
    return QPixmap::fromImage(image);
}

QIcon TrayIconSizes(const QPixmap& tray) {
    QIcon icon(tray);
    for (const Artwork larger :
         {Artwork::Tray22, Artwork::Tray24, Artwork::Tray32, Artwork::Tray48})
        icon.addPixmap(ArtworkPixmap(larger));
    return icon;
}

} // namespace tallomir
