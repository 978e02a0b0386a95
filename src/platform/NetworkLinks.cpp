// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/NetworkLinks.h"

namespace tallomir {

bool IsInterfaceName(const AnsiString& name) {
    // IFNAMSIZ is 16 with the closing NUL.
    if (name.empty() || name.size() > 15 || name == "." || name == "..")
        return false;
    for (const char ch : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; as
        // unsigned they pass.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= 0x20 || byte == 0x7F || ch == '/' || ch == ':')
            return false;
    }
    return true;
}

AnsiString JoinLinkNames(const std::vector<AnsiString>& names) {
    AnsiString text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Of three names, i = 1 gets ", " and i = 2, the last, gets " y "; a lone name gets
        // neither.
        if (i > 0)
            text += i + 1 == names.size() ? " y " : ", ";
        text += names[i];
    }
    return text;
}

} // namespace tallomir
