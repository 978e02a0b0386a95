// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <memory>

#include "platform/KeepAwake.h"
#include "platform/linux/systembus/SdSystemBus.h"

namespace tallomir {

/// Keeps an idle machine awake through systemd-logind: an inhibitor lock of what "idle" in mode
/// "block", taken with org.freedesktop.login1.Manager.Inhibit and held as the file descriptor
/// that logind hands back; closing it lets go. Never a sleep or shut-down lock.
class LogindInhibitor : public IKeepAwake {
  public:
    explicit LogindInhibitor(SdSystemBus& bus,
                             int requestTimeoutMs = SdSystemBus::RequestTimeoutMs);
    /// Lets go.
    ~LogindInhibitor() override;
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    void Hold() override;
    void Release() override;
    /// Whether the lock is held now (its answer arrived).
    bool Held() const { return fd_ >= 0; }

  private:
    SdSystemBus& bus_;
    int requestTimeoutMs_;
    /// The lock's descriptor, or -1.
    int fd_ = -1;
    /// Hears the answer of the Inhibit on its way; gone with Release, which drops that answer
    /// and the descriptor in it.
    std::unique_ptr<QObject> pending_;
};

} // namespace tallomir
