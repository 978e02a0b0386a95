// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Decodes the window's pictures (PNG) into C++ arrays of their pixels while the program is built,
// so that the program draws them without Qt's image reader, which would load its format plugins
// at start-up.
//
//     tallomir_artwork_pixels OUT.inc PICTURE.png...
//
// OUT.inc defines `artworkPixels`, one {name, width, height, pixels} entry per picture in the
// order given (its name: the file's name without ".png"), the pixels as 0xAARRGGBB words
// (QImage::Format_ARGB32).
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.inc PICTURE.png...\n", argv[0]);
        return 2;
    }
    QString arrays;
    QString table;
    QTextStream text(&arrays);
    QTextStream entries(&table);
    for (int i = 2; i < argc; ++i) {
        QImage picture;
        if (!picture.load(QString::fromLocal8Bit(argv[i]), "PNG")) {
            std::fprintf(stderr, "%s: cannot read the picture %s\n", argv[0], argv[i]);
            return 1;
        }
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        text << "// " << QString::fromLocal8Bit(argv[i]).section(u'/', -1) << "\n"
             << "constexpr std::uint32_t pixels" << i - 2 << "[] = {";
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                text << ((x + y) % 6 == 0 ? "\n    " : " ") << "0x"
                     << QString::number(picture.pixel(x, y), 16).rightJustified(8, u'0') << "u,";
        text << "\n};\n";
        const QString name = QString::fromLocal8Bit(argv[i]).section(u'/', -1).section(u'.', 0, 0);
        entries << "    {\"" << name << "\", " << picture.width() << ", " << picture.height()
                << ", pixels" << i - 2 << "},\n";
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    QTextStream file(&out);
    file << "// Made by tallomir_artwork_pixels while building: not to be edited.\n"
         << arrays << "constexpr ArtworkPixels artworkPixels[] = {\n"
         << table << "};\n";
    file.flush();
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
