// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/systembus/LogindInhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include "base/Version.h"

namespace tallomir {

LogindInhibitor::LogindInhibitor(SdSystemBus& bus, int requestTimeoutMs)
    : bus_(bus), requestTimeoutMs_(requestTimeoutMs) {}

LogindInhibitor::~LogindInhibitor() {
    Release();
}

void LogindInhibitor::Hold() {
    if (fd_ >= 0 || pending_)
        return;
    pending_ = std::make_unique<QObject>();
    // What, who, why (UTF-8 on the bus), mode.
    bus_.Send(
        {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
         "Inhibit"},
        [](sd_bus_message* m) {
            return sd_bus_message_append(m, "ssss", "idle", ProgramTitle, KeepAwakeReason, "block");
        },
        requestTimeoutMs_, pending_.get(),
        [this](const BusCall& call) {
            int fd = -1;
            // The message owns the descriptor it carries: the lock is a copy of it. A missing,
            // refusing or silent logind leaves the machine as it is, and says nothing.
            if (!call.IsError() && sd_bus_message_read(call.Reply(), "h", &fd) > 0 && fd >= 0)
                fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            pending_.reset();
        });
}

void LogindInhibitor::Release() {
    pending_.reset();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

} // namespace tallomir
