// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>

#include "platform/Registry.h"

namespace tallomir {

class INetworkLinks;

/// The received-bytes counter as read from the registry.
struct BytesReading {
    std::uint32_t value = 0;
    bool found = false;
    /// The whole count in 64 bits, whose low 32 bits are value: what the receive window counts.
    std::uint64_t total = 0;
};

/// The registry accessor of the dial-up statistics. It keeps the key handle of its latest
/// successful open until the next successful open or its own release.
class TStatsRegistry {
  public:
    /// Makes no registry call. A null registry stands for a system without the statistics. The
    /// links, when given, give the whole count of the value read (INetworkLinks::Received);
    /// without them the count is the 4-byte value, extended by its growth modulo 2^32 from one
    /// read to the next.
    explicit TStatsRegistry(IRegistry* registry, INetworkLinks* links = nullptr)
        : registry_(registry), links_(links) {}
    ~TStatsRegistry();
    TStatsRegistry(const TStatsRegistry&) = delete;
    TStatsRegistry& operator=(const TStatsRegistry&) = delete;

    /// Reads the counter. When the key cannot be opened or the value is absent, the counter is
    /// not found and reads as the value last found (0 before any), so that a sample taken
    /// while the dial-up link is gone says that nothing arrived. Raises ERegistryException
    /// "Invalid data type for '<name>'" for a value of type REG_SZ, REG_EXPAND_SZ or REG_DWORD
    /// or longer than 4 bytes, and "Failed to get data for '<name>'" when the data cannot be
    /// read.
    BytesReading ReadBytesReceived();

  private:
    IRegistry* registry_;
    INetworkLinks* links_;
    HKEY key_ = 0;
    bool hasKey_ = false;
    std::uint32_t lastFound_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace tallomir
