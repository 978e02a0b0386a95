#pragma once
#include <cstdint>

namespace tallomir {

constexpr std::uint32_t EWX_SHUTDOWN = 1;
constexpr std::uint32_t EWX_REBOOT = 2;
constexpr std::uint32_t EWX_FORCE = 4;

/// The system's shut-down and restart.
class IPower {
  public:
    virtual ~IPower() = default;
    /// Asks for a shut-down (EWX_SHUTDOWN | EWX_FORCE) or restart (EWX_REBOOT | EWX_FORCE)
    /// without waiting for the answer; reserved is unused. Returns whether the request was sent;
    /// whether the system grants it is never known here.
    virtual bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) = 0;
};

} // namespace tallomir
