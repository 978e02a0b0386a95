// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>

#include "base/Exception.h"
#include "platform/SystemErrors.h"

namespace tallomir {

/// A registry key handle; the predefined roots are fixed values.
using HKEY = std::uint32_t;
constexpr HKEY HKEY_DYN_DATA = 0x80000006;

constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;

/// The key of the dial-up statistics as opened from HKEY_DYN_DATA (no leading backslash).
inline constexpr const char* StatsKeyPath = "PerfStats\\StatData";

/// The value of the dial-up adapter's received-bytes counter: 49 bytes, the 26th being 0xA2.
inline constexpr const char* BytesRecvdValueName = "Adaptador de acceso telef\xA2"
                                                   "nico a redes\\BytesRecvd";

/// The registry calls the received-bytes counter is read with.
class IRegistry {
  public:
    virtual ~IRegistry() = default;
    /// Opens an existing sub-key of a root (never creates it); ERROR_SUCCESS and a new handle
    /// in *result, or an error code.
    virtual std::int32_t RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t options,
                                       std::uint32_t samDesired, HKEY* result) = 0;
    /// Queries a value of an open key: its type into *type (when not null) and, when data is not
    /// null, at most *size bytes of its data; *size receives the data's size. ERROR_MORE_DATA
    /// when the buffer is too small, ERROR_FILE_NOT_FOUND when the value is absent.
    virtual std::int32_t RegQueryValueExA(HKEY key, const AnsiString& valueName,
                                          std::uint32_t* type, std::uint8_t* data,
                                          std::uint32_t* size) = 0;
    /// Closes an open handle.
    virtual std::int32_t RegCloseKey(HKEY key) = 0;
};

} // namespace tallomir
