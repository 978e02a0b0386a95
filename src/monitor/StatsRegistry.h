#pragma once
#include <cstdint>

#include "monitor/Registry.h"

namespace tallomir {

/// The received-bytes counter as read from the registry.
struct BytesReading {
    std::uint32_t value = 0;
    bool found = false;
};

/// The registry accessor of the dial-up statistics.
class TStatsRegistry {
  public:
    explicit TStatsRegistry(IRegistry* registry) : registry_(registry) {}
    /// Reads the counter (placeholder until the monitor lands).
    BytesReading ReadBytesReceived() { return {}; }

  private:
    IRegistry* registry_;
};

} // namespace tallomir
