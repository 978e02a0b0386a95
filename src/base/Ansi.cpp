// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/Ansi.h"

namespace tallomir {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the undefined ones.
constexpr char16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

QString ToQString(const AnsiString& text) {
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Only this range differs from Latin-1: 0x80 becomes U+20AC through High[0], while 0x81
        // meets a 0 in High and becomes U+FFFD. Other bytes equal their code points.
        if (b >= 0x80 && b < 0xA0)
            result.append(QChar(High[b - 0x80] ? High[b - 0x80] : char16_t(0xFFFD)));
        else
            result.append(QChar(b));
    }
    return result;
}

char AnsiChar(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100))
        return static_cast<char>(u);
    // Searches the table backwards from code point to byte: U+20AC is found at index 0 and gives
    // 0x80.
    for (int i = 0; i < 32; ++i)
        if (High[i] && High[i] == u)
            return static_cast<char>(0x80 + i);
    return 0;
}

AnsiString ToAnsi(const QString& text) {
    AnsiString result;
    result.reserve(static_cast<std::size_t>(text.size()));
    // Works on UTF-16 units, so a character stored as a surrogate pair becomes two "?".
    for (const QChar ch : text) {
        const char c = AnsiChar(ch);
        // AnsiChar returns 0 both for U+0000 and for no match; looking at the character itself
        // keeps a real NUL from becoming "?".
        result.push_back(c || ch.unicode() == 0 ? c : '?');
    }
    return result;
}

} // namespace tallomir
