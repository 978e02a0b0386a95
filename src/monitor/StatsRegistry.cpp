// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/StatsRegistry.h"

#include <array>

#include "platform/NetworkLinks.h"

namespace tallomir {

TStatsRegistry::~TStatsRegistry() {
    if (hasKey_ && registry_)
        registry_->RegCloseKey(key_);
}

BytesReading TStatsRegistry::ReadBytesReceived() {
    const BytesReading absent{lastFound_, false, total_};
    if (!registry_)
        return absent;
    HKEY key = 0;
    if (registry_->RegOpenKeyExA(HKEY_DYN_DATA, StatsKeyPath, 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS)
        return absent;
    if (hasKey_)
        registry_->RegCloseKey(key_);
    key_ = key;
    hasKey_ = true;

    const AnsiString name = BytesRecvdValueName;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (registry_->RegQueryValueExA(key_, name, &type, nullptr, &size) != ERROR_SUCCESS)
        return absent;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD || size > 4)
        throw ERegistryException("Invalid data type for '" + name + "'");

    std::array<std::uint8_t, 4> buffer{};
    if (registry_->RegQueryValueExA(key_, name, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
        throw ERegistryException("Failed to get data for '" + name + "'");
    const std::uint32_t value =
        static_cast<std::uint32_t>(buffer[0]) | static_cast<std::uint32_t>(buffer[1]) << 8 |
        static_cast<std::uint32_t>(buffer[2]) << 16 | static_cast<std::uint32_t>(buffer[3]) << 24;
    // The links' own count where it is the one read; else the value's growth since the last read
    // found, modulo 2^32 (a 32-bit counter that wrapped still adds what came in).
    if (links_ && static_cast<std::uint32_t>(links_->Received()) == value)
        total_ = links_->Received();
    else
        total_ += static_cast<std::uint32_t>(value - lastFound_);
    lastFound_ = value;
    return {value, true, total_};
}

} // namespace tallomir
