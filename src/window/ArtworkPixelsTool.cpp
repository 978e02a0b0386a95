// Build tool: decodes the window's PNG pictures and writes them as C++ arrays of 32-bit ARGB
// pixels (window/ArtworkPixels.h), which Artwork.cpp turns into pixmaps.
//
//     tallomir_artwork_pixels OUTPUT PICTURE.png...
//
// Decoded here, the running program reads no image file: Qt's image reader would load every
// image-format plugin (and Qt Svg with one of them) to ask whether it reads PNG before it falls
// back on its own PNG reader.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tallomir_artwork_pixels OUTPUT PICTURE.png...\n", stderr);
        return 2;
    }
    QString text;
    QTextStream out(&text);
    out << "// Written by tallomir_artwork_pixels from the window's PNG pictures: do not edit.\n"
           "#pragma once\n#include <cstdint>\n\nnamespace tallomir::artwork_pixels {\n\n"
           "struct Picture {\n    int width;\n    int height;\n    const std::uint32_t* "
           "argb;\n};\n";
    QStringList names;
    for (int i = 2; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        QImage image(path, "PNG");
        if (image.isNull()) {
            std::fprintf(stderr, "tallomir_artwork_pixels: cannot read %s\n", argv[i]);
            return 1;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QString name = QStringLiteral("pixels_") + QString::number(i - 2);
        names << QStringLiteral("{%1, %2, %3}").arg(image.width()).arg(image.height()).arg(name);
        out << "\n// " << QFileInfo(path).fileName() << "\ninline constexpr std::uint32_t " << name
            << "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out << ((x % 6) == 0 ? "\n    " : " ") << "0x"
                    << QStringLiteral("%1").arg(line[x], 8, 16, QLatin1Char('0')) << "u,";
        }
        out << "\n};\n";
    }
    out << "\n// In the order of the command line.\ninline constexpr Picture pictures[] = {\n    "
        << names.join(QStringLiteral(",\n    ")) << ",\n};\n\n} // namespace "
        << "tallomir::artwork_pixels\n";
    out.flush();
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.toUtf8()) != text.toUtf8().size()) {
        std::fprintf(stderr, "tallomir_artwork_pixels: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
