// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/systembus/BusErrors.h"

#include "base/Ansi.h"

namespace tallomir {

// Puts ": " between name and message only when both have text; with one of them empty, the other
// stands alone without a separator.
AnsiString DBusReason(const std::string& name, const std::string& message) {
    QString text = QString::fromStdString(name);
    if (!message.empty())
        text +=
            (text.isEmpty() ? QString() : QStringLiteral(": ")) + QString::fromStdString(message);
    return ToAnsi(text);
}

} // namespace tallomir
