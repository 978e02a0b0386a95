// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>

#include "platform/Power.h"
#include "platform/linux/systembus/SdSystemBus.h"

namespace tallomir {

/// Shut-down, restart, suspend and hibernation through systemd-logind on the system bus:
/// PowerOff(false), Reboot(false), Suspend(false) and Hibernate(false) of
/// org.freedesktop.login1.Manager, sent without waiting for the answer; the answer, an error, or
/// none within the request's bound goes to the answer handler. CanPowerOff, CanReboot,
/// CanSuspend and CanHibernate say beforehand whether logind would grant them. Whether they are
/// allowed is polkit's decision.
class LogindPower : public IPower {
  public:
    static constexpr int DefaultCheckTimeoutMs = 2500;

    explicit LogindPower(SdSystemBus& bus, int checkTimeoutMs = DefaultCheckTimeoutMs,
                         int requestTimeoutMs = SdSystemBus::RequestTimeoutMs);
    /// EWX_REBOOT asks for Reboot, else EWX_SHUTDOWN for PowerOff; other flags ask for nothing.
    bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override;
    /// Suspend, or Hibernate.
    bool SetSuspendState(bool hibernate) override;
    /// CanReboot, CanPowerOff, CanSuspend or CanHibernate for each request, all asked at once; only
    /// "yes" grants. The event loop runs meanwhile, without user input.
    std::vector<PowerCheck> CanExitWindows(const std::vector<std::uint32_t>& requests) override;
    void SetOnAnswer(AnswerHandler handler) override;

  private:
    /// Sends the manager's member for the flags, its answer to the handler with those flags.
    bool Request(std::uint32_t flags);

    SdSystemBus& bus_;
    int checkTimeoutMs_;
    int requestTimeoutMs_;
    AnswerHandler onAnswer_;
    /// Hears the answers still awaited: none reaches this object once it is gone.
    QObject answers_;
};

} // namespace tallomir
