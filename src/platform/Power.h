// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Exception.h"
#include "platform/Requests.h"

namespace tallomir {

constexpr std::uint32_t EWX_SHUTDOWN = 1;
constexpr std::uint32_t EWX_REBOOT = 2;
constexpr std::uint32_t EWX_FORCE = 4;
/// The machine's sleep, beside the shut-down and restart (on Windows SetSuspendState asks for
/// it): the codes name a suspend or a hibernation in the checks and the answers, as the flags
/// above name the others.
constexpr std::uint32_t PWR_SUSPEND = 0x100;
constexpr std::uint32_t PWR_HIBERNATE = 0x200;

/// What the system says, before the request, of a shut-down or restart.
struct PowerCheck {
    enum Verdict {
        Granted,    ///< the system would do it now
        Refused,    ///< the system answered that it would not (or only after a password)
        Unanswered, ///< no answer could be had within the bound
    };
    Verdict verdict = Granted;
    /// For Refused the system's answer, for Unanswered the error; Windows-1252.
    AnsiString reason;
};

/// The system's shut-down, restart, suspend and hibernation.
class IPower {
  public:
    /// Hears how a request ended: its flags, the end, and for a fault the reason (an error's
    /// name and message, Windows-1252). Called from the event loop, after the request's call
    /// returned.
    using AnswerHandler =
        std::function<void(std::uint32_t flags, RequestEnd end, const AnsiString& reason)>;

    virtual ~IPower() = default;
    /// Asks for a shut-down (EWX_SHUTDOWN | EWX_FORCE) or restart (EWX_REBOOT | EWX_FORCE)
    /// without waiting for the answer; reserved is unused. Returns whether the request went on
    /// its way. Each request of either kind, sent or not, reaches the answer handler once later.
    virtual bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) = 0;
    /// Asks for a suspend (hibernate false) or a hibernation without waiting for the answer.
    /// Returns whether the request went on its way; its end reaches the answer handler once
    /// later, with PWR_SUSPEND or PWR_HIBERNATE as its flags.
    virtual bool SetSuspendState(bool hibernate) = 0;
    /// Whether the system would grant each of the requests (flags as for ExitWindowsEx, or
    /// PWR_SUSPEND, PWR_HIBERNATE) now, in their order. Waits a few seconds at most for all of them
    /// together.
    virtual std::vector<PowerCheck> CanExitWindows(const std::vector<std::uint32_t>& requests) {
        return std::vector<PowerCheck>(requests.size());
    }
    /// The handler of the requests' ends; an empty one hears nothing.
    virtual void SetOnAnswer(AnswerHandler /*handler*/) {}
};

} // namespace tallomir
