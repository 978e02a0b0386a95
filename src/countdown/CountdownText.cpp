// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "countdown/CountdownText.h"

#include <cstdio>

namespace tallomir {

namespace {

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Takes the trailing run of digits of s as a group and cuts s behind the separators before it.
std::int64_t TakeGroup(AnsiString& s) {
    std::size_t i = s.size();
    while (i > 0 && IsDigit(s[i - 1]))
        --i;
    const std::int64_t value = ParseInteger(s.substr(i));
    while (i > 0 && !IsDigit(s[i - 1]))
        --i;
    s.resize(i);
    return value;
}

} // namespace

TDateTime ParseCountdownText(const AnsiString& text) {
    AnsiString s = text;
    std::int64_t seconds = 0, minutes = 0, hours = 0;
    if (!s.empty())
        seconds = TakeGroup(s);
    if (!s.empty())
        minutes = TakeGroup(s);
    if (!s.empty()) {
        std::size_t i = s.size();
        while (i > 0 && IsDigit(s[i - 1]))
            --i;
        hours = ParseInteger(s.substr(i));
    }
    // Groups hold at most 2147483647, so the carries cannot overflow 64 bits.
    minutes += seconds / 60;
    seconds %= 60;
    hours += minutes / 60;
    minutes %= 60;
    if (hours >= 24)
        throw EConvertError("Invalid argument to time encode");
    return MakeTimeOfDay(static_cast<std::uint16_t>(hours), static_cast<std::uint16_t>(minutes),
                         static_cast<std::uint16_t>(seconds), 0);
}

AnsiString FormatCountdown(TDateTime interval) {
    std::int64_t t = RoundToMilliseconds(interval);
    if (t < 0)
        t = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d", static_cast<long long>(t / 3600000),
                  static_cast<int>((t / 60000) % 60), static_cast<int>((t / 1000) % 60));
    return buffer;
}

AnsiString FormatTimeOfDay(TDateTime value, char separator) {
    const TimeParts p = SplitTimeOfDay(value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u%c%02u%c%02u", p.Hour, separator, p.Min, separator,
                  p.Sec);
    return buffer;
}

} // namespace tallomir
