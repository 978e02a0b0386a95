// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/DateTime.h"

#include <cmath>

namespace tallomir {

// Converts between day-based date-time values, Unix milliseconds, civil dates and times of day,
// and reads integers from text. Values go back to whole milliseconds through RoundToMilliseconds,
// so UnixMsFromDateTime and SplitTimeOfDay share its rounding and its limits. MakeTimeOfDay and
// ParseInteger reject bad input with EConvertError, whereas DateTimeFromParts takes its parts
// unchecked.
std::int64_t RoundToMilliseconds(TDateTime value) {
    const double ms = std::nearbyint(value * static_cast<double>(MSecsPerDay));
    // No clock reads beyond 64 bits of milliseconds (290 million years): such a value, which
    // only a wrong computation makes, saturates rather than wraps; not a number reads as 0.
    constexpr double Bound = 9223372036854775808.0; // 2^63
    // The negated test also catches not-a-number, for which every comparison is false. The lower
    // limit is -INT64_MAX, not INT64_MIN, so that the result can always be negated.
    if (!(std::fabs(ms) < Bound))
        return ms > 0 ? INT64_MAX : ms < 0 ? -INT64_MAX : 0;
    return static_cast<std::int64_t>(ms);
}

namespace {

// 30 December 1899 lies 25569 days before 1 January 1970.
constexpr std::int64_t UnixEpochDays = 25569;

// Days from 1 January 1970 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2;
    // Rounds towards minus infinity, where plain division would round towards zero: year -1 falls
    // in era -1, keeping yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March counts as month 0 and January as month 10, so 1 January is day 306. Adding -3 to the
    // unsigned month wraps round to the right value.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1 January 1970, era 4 and doe 135080 add up to
    // 719468, so the result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

TDateTime DateTimeFromParts(int year, int month, int day, int hour, int min, int sec, int msec) {
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        UnixEpochDays;
    const std::int64_t ms = hour * 3600000LL + min * 60000LL + sec * 1000LL + msec;
    // Noon on 1 January 1970 gives 25569.5.
    return static_cast<double>(days) + static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
}

TDateTime DateTimeFromUnixMs(std::int64_t ms) {
    return static_cast<double>(UnixEpochDays) +
           static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
}

std::int64_t UnixMsFromDateTime(TDateTime value) {
    return RoundToMilliseconds(value - static_cast<double>(UnixEpochDays));
}

TimeParts SplitTimeOfDay(TDateTime value) {
    std::int64_t c = RoundToMilliseconds(value);
    if (c < 0)
        c = -c;
    // Whole days drop out: 1.5 is 129600000 ms, which leaves 43200000, or 12:00. A value that
    // rounds up to a full day reads as 00:00.
    const std::int64_t t = c % MSecsPerDay;
    TimeParts p;
    p.Hour = static_cast<std::uint16_t>(t / 3600000);
    p.Min = static_cast<std::uint16_t>((t / 60000) % 60);
    p.Sec = static_cast<std::uint16_t>((t / 1000) % 60);
    p.MSec = static_cast<std::uint16_t>(t % 1000);
    return p;
}

TDateTime MakeTimeOfDay(std::uint16_t hour, std::uint16_t min, std::uint16_t sec,
                        std::uint16_t msec) {
    // The parts are unsigned, so upper limits are enough.
    if (hour < 24 && min < 60 && sec < 60 && msec < 1000) {
        const std::int64_t ms = hour * 3600000LL + min * 60000LL + sec * 1000LL + msec;
        return static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    }
    throw EConvertError("Invalid argument to time encode");
}

std::int32_t ParseInteger(const AnsiString& text) {
    const auto fail = [&]() -> std::int32_t {
        throw EConvertError("'" + text + "' is not a valid integer value");
    };
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Only leading spaces are skipped; a trailing one fails later as a character that is no digit.
    while (i < n && text[i] == ' ')
        ++i;
    if (i == n)
        return fail();

    bool hex = false;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        ++i;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    // The hexadecimal form takes no sign: "-$10" goes to the decimal branch and fails at "$".
    if (hex) {
        if (i == n)
            return fail();
        std::uint64_t v = 0;
        for (; i < n; ++i) {
            const char ch = text[i];
            unsigned digit;
            if (ch >= '0' && ch <= '9')
                digit = static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                digit = static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                digit = static_cast<unsigned>(ch - 'A' + 10);
            else
                return fail();
            v = v * 16 + digit;
            // Testing after each digit keeps v within 32 bits before the next multiplication, so
            // the 64-bit value cannot overflow however long the text is.
            if (v > 0xFFFFFFFFULL)
                return fail();
        }
        // All 32 bits may be used, so "$FFFFFFFF" reads as -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return fail();
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t v = 0;
    for (; i < n; ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9')
            return fail();
        v = v * 10 + static_cast<unsigned>(ch - '0');
        if (v > limit)
            return fail();
    }
    // Negated in 64 bits, since 2147483648 has no positive 32-bit form.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v))
                    : static_cast<std::int32_t>(v);
}

} // namespace tallomir
