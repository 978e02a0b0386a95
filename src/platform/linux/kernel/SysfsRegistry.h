// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "platform/Registry.h"
#include "platform/linux/kernel/CountedLinks.h"

namespace tallomir {

/// The dial-up statistics of the registry, read from the links that CountedLinks counts.
///
/// Its one key is "PerfStats\StatData" under HKEY_DYN_DATA; it can be opened while the
/// interfaces' folder can be read. Its one value, the received-bytes counter
/// "Adaptador de acceso telef\xA2nico a redes\BytesRecvd", is a 4-byte REG_BINARY, the low 32
/// bits of the links' count, and exists while at least one link is counted. Whoever needs the
/// whole count reads it from CountedLinks::Received after the read.
///
/// A query of the value's type and size takes a look at the links and keeps what it saw with
/// the handle; the data query on that handle that follows uses it, so the two queries of one
/// read agree even while links come and go. Any other query takes a look of its own.
class SysfsRegistry : public IRegistry {
  public:
    explicit SysfsRegistry(CountedLinks& links) : links_(links) {}

    std::int32_t RegOpenKeyExA(HKEY root, const AnsiString& subKey, std::uint32_t options,
                               std::uint32_t samDesired, HKEY* result) override;
    std::int32_t RegQueryValueExA(HKEY key, const AnsiString& valueName, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) override;
    std::int32_t RegCloseKey(HKEY key) override;

    /// The number of handles opened and not yet closed.
    std::size_t OpenHandleCount() const { return open_.size(); }

  private:
    struct Snapshot {
        std::uint32_t bytes = 0;
        bool found = false;
    };
    Snapshot TakeSnapshot();

    CountedLinks& links_;
    /// Open handles, each with the snapshot of its latest type-and-size query not yet used.
    std::map<HKEY, std::optional<Snapshot>> open_;
    HKEY next_ = 0x1000;
};

} // namespace tallomir
