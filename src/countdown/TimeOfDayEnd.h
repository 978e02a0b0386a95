// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A countdown that ends at a time of day on the local clock.
#include <optional>

#include "base/DateTime.h"

namespace tallomir {

class IClock;

/// Reads HH:MM or HH:MM:SS (one or two digits each; hours below 24, minutes and seconds below
/// 60) as seconds since midnight. Nothing for any other text.
std::optional<int> ParseTimeOfDay(const AnsiString& text);

/// The time of day as hh:mm:ss with the given separator.
AnsiString FormatSecondsOfDay(int seconds, char separator);

/// The first instant after notBefore (UTC) at which the local clock reads the local date and
/// time: its second showing when the autumn change shows it twice and the first has passed.
/// When it reads it at no such instant, the first at which it reads it (or, for a time that the
/// spring change skips, the change).
TDateTime InstantOf(const IClock& clock, TDateTime local, TDateTime notBefore);

/// The local date and time of the next such time of day after now (UTC): today's, or
/// tomorrow's when today's has come (less than a day of the local clock away).
TDateTime NextLocalTimeOfDay(const IClock& clock, TDateTime now, int seconds);

} // namespace tallomir
