// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>

#include "base/Exception.h"

namespace tallomir {

/// How long before the end of a countdown the warning comes, and how long a countdown must be
/// to get one (whoever starts a shorter one is at the machine).
constexpr std::int64_t WarningLeadMs = 60000;

/// Whether a tick with msLeft milliseconds left of a countdown of msDuration is in the warning's
/// minute: the time left reads one minute or less and the countdown was longer than that.
bool InWarningMinute(std::int64_t msLeft, std::int64_t msDuration);

/// The warning's summary, with the end's time of day: the machine will be restarted, or else
/// shut down.
AnsiString WarningSummary(bool restart, const AnsiString& timeOfDay);
/// The same for a machine that will be suspended, or hibernated.
AnsiString SleepWarningSummary(bool hibernate, const AnsiString& timeOfDay);

/// The warning's body where it carries a "Detener" button, where Detener may be reached only
/// through the notification's menu of actions, and where it cannot carry one.
AnsiString WarningBody();
AnsiString WarningBodyActionMaybeHidden();
AnsiString WarningBodyWithoutButton();

/// A line of the record that an expiry leaves: the local time of day, then what happened.
AnsiString RecordLine(const AnsiString& timeOfDay, const AnsiString& what);

} // namespace tallomir
