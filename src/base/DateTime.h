// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>
#include <string>

#include "base/Exception.h"

namespace tallomir {

/// Days since 30 December 1899; the fraction is the time of day. Instants that are measured
/// (the countdown's start and end, the samples' times) are in UTC, times of day that are shown
/// in local time.
using TDateTime = double;

constexpr std::int64_t MSecsPerDay = 86400000;

/// The parts of a time of day.
struct TimeParts {
    std::uint16_t Hour = 0;
    std::uint16_t Min = 0;
    std::uint16_t Sec = 0;
    std::uint16_t MSec = 0;
    bool operator==(const TimeParts&) const = default;
};

/// A value in days as whole milliseconds, rounded to the nearest with ties to even.
std::int64_t RoundToMilliseconds(TDateTime value);

/// The date-time value of a civil date (year, month 1-12, day 1-31) and time of day.
TDateTime DateTimeFromParts(int year, int month, int day, int hour, int min, int sec, int msec);

/// The date-time value of milliseconds since 1 January 1970, 00:00.
TDateTime DateTimeFromUnixMs(std::int64_t ms);

/// Milliseconds since 1 January 1970, 00:00, of a date-time value, rounded to the nearest.
std::int64_t UnixMsFromDateTime(TDateTime value);

/// Splits a value by its magnitude, rounded to whole milliseconds and reduced modulo one day.
TimeParts SplitTimeOfDay(TDateTime value);

/// The time of day of the given parts; raises EConvertError "Invalid argument to time encode"
/// unless hour < 24, min < 60, sec < 60 and msec < 1000.
TDateTime MakeTimeOfDay(std::uint16_t hour, std::uint16_t min, std::uint16_t sec,
                        std::uint16_t msec);

/// Reads a signed 32-bit integer: leading blanks, then an optionally signed decimal number or
/// a hexadecimal one ("$", "x", "X", "0x", "0X"); raises EConvertError
/// "'<text>' is not a valid integer value" for anything else.
std::int32_t ParseInteger(const AnsiString& text);

} // namespace tallomir
