#pragma once
#include <QDBusConnection>

#include "platform/Power.h"

namespace tallomir {

/// Shut-down and restart through systemd-logind on the given bus: PowerOff(false) and
/// Reboot(false) of org.freedesktop.login1.Manager, sent without waiting for the answer. Whether
/// they are allowed is polkit's decision.
class LogindPower : public IPower {
  public:
    explicit LogindPower(QDBusConnection bus);
    /// EWX_REBOOT asks for Reboot, else EWX_SHUTDOWN for PowerOff; other flags ask for nothing.
    bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override;

  private:
    QDBusConnection bus_;
};

} // namespace tallomir
