// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QString>

#include "base/Exception.h"

namespace tallomir {

/// Windows-1252 bytes to text; bytes that the character set leaves undefined map to U+FFFD.
QString ToQString(const AnsiString& text);

/// Text to Windows-1252 bytes; characters outside the set become "?".
AnsiString ToAnsi(const QString& text);

/// Windows-1252 byte of one character, or 0 when it has none.
char AnsiChar(QChar ch);

} // namespace tallomir
