// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/RemoteAccess.h"

#include <algorithm>
#include <cstring>

namespace tallomir {

namespace {

template <std::size_t N> void CopyText(char (&target)[N], const std::string& text) {
    // Keeps one byte for the closing NUL: a 257-byte field takes at most 256 bytes of text, and
    // longer text is cut.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(target, text.data(), n);
    // Clears the whole tail, so that nothing of the caller's old record stays behind the text.
    std::memset(target + n, 0, N - n);
}

} // namespace

std::uint32_t FillRasTable(RASCONNA* table, std::uint32_t* cb, std::uint32_t* count,
                           const std::vector<RasEntry>& entries, HRASCONN firstHandle) {
    const auto needed = static_cast<std::uint32_t>(entries.size());
    *count = needed;
    // Counts whole records only: 1000 bytes hold two of 412, so three entries fail, *cb becomes
    // 1236 and the table stays untouched.
    if (needed > *cb / sizeof(RASCONNA)) {
        *cb = needed * static_cast<std::uint32_t>(sizeof(RASCONNA));
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (std::uint32_t i = 0; i < needed; ++i) {
        RASCONNA& record = table[i];
        record.dwSize = sizeof(RASCONNA);
        record.hrasconn = firstHandle + i;
        CopyText(record.szEntryName, entries[i].entryName);
        CopyText(record.szDeviceType, entries[i].deviceType);
        CopyText(record.szDeviceName, entries[i].deviceName);
    }
    return 0;
}

} // namespace tallomir
