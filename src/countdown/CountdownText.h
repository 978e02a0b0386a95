// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include "base/DateTime.h"

namespace tallomir {

/// Reads the time field's text as a duration below one day. Only the last three groups of
/// digits count (seconds, minutes, hours, from the end); any run of other bytes separates them.
/// Raises EConvertError when the seconds or minutes group is empty, a group does not fit 32
/// bits, or the total reaches 24 hours. The empty text is the duration 0.
TDateTime ParseCountdownText(const AnsiString& text);

/// The remaining time as H:MM:SS, seconds truncated. Any interval below one second, also one
/// long past the end, reads "0:00:00"; a day or more shows its hours beyond 23.
AnsiString FormatCountdown(TDateTime interval);

/// The time of day of an instant as hh:mm:ss with the given separator.
AnsiString FormatTimeOfDay(TDateTime value, char separator);

} // namespace tallomir
