#pragma once
#include <QObject>

#include "platform/Power.h"
#include "platform/linux/SystemBus.h"

namespace tallomir {

/// Shut-down and restart through systemd-logind on the system bus: PowerOff(false) and
/// Reboot(false) of org.freedesktop.login1.Manager, sent without waiting for the answer; an error
/// answer goes to the refusal handler when it arrives. CanPowerOff and CanReboot say beforehand
/// whether logind would grant them. Whether they are allowed is polkit's decision.
class LogindPower : public IPower {
  public:
    static constexpr int DefaultCheckTimeoutMs = 2500;

    explicit LogindPower(SystemBus& bus, int checkTimeoutMs = DefaultCheckTimeoutMs);
    /// EWX_REBOOT asks for Reboot, else EWX_SHUTDOWN for PowerOff; other flags ask for nothing.
    bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override;
    /// CanReboot or CanPowerOff for each request, all asked at once; only "yes" grants.
    std::vector<PowerCheck> CanExitWindows(const std::vector<std::uint32_t>& requests) override;
    void SetOnRefused(RefusalHandler handler) override;

  private:
    SystemBus& bus_;
    int checkTimeoutMs_;
    RefusalHandler onRefused_;
    /// Owns the watchers of the answers still awaited: none outlives this object.
    QObject answers_;
};

} // namespace tallomir
