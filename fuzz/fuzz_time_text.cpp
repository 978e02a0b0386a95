// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The time text: ParseCountdownText against a reference reading of the text, FormatCountdown
// of what it accepts read back, and FormatCountdown, SplitTimeOfDay and FormatTimeOfDay of any
// interval.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "countdown/CountdownText.h"
#include "program/CommandLine.h"

namespace {

using tallomir::AnsiString;
using tallomir::EConvertError;
using tallomir::TDateTime;

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// The reading the field promises, written afresh: the last three runs of digits from the end
// are seconds, minutes and hours, any other bytes separate them; a total of a day or more, an
// empty seconds or minutes group and a group above 2147483647 are refused with their messages.
struct Reading {
    std::optional<std::int64_t> ms;
    std::string message;
};

Reading Reference(const AnsiString& text) {
    std::int64_t groups[3] = {0, 0, 0};
    std::size_t end = text.size();
    for (int g = 0; g < 3 && end > 0; ++g) {
        std::size_t begin = end;
        while (begin > 0 && IsDigit(text[begin - 1]))
            --begin;
        const std::string run = text.substr(begin, end - begin);
        if (run.empty())
            return {std::nullopt, "'' is not a valid integer value"};
        std::size_t first = run.find_first_not_of('0');
        const std::string significant = first == std::string::npos ? "" : run.substr(first);
        if (significant.size() > 10 || (significant.size() == 10 && significant > "2147483647"))
            return {std::nullopt, "'" + run + "' is not a valid integer value"};
        groups[g] = significant.empty() ? 0 : std::stoll(significant);
        end = begin;
        while (end > 0 && !IsDigit(text[end - 1]))
            --end;
    }
    const std::int64_t seconds = groups[2] * 3600 + groups[1] * 60 + groups[0];
    if (seconds >= 86400)
        return {std::nullopt, "Invalid argument to time encode"};
    return {seconds * 1000, {}};
}

std::optional<TDateTime> Parse(const AnsiString& text, std::string& message) {
    try {
        return tallomir::ParseCountdownText(text);
    } catch (const EConvertError& e) {
        message = e.Message();
        return std::nullopt;
    }
}

bool IsCountdownShape(const AnsiString& text) {
    // H:MM:SS: one or more digits, then two groups of two digits.
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || text.size() != colon + 6 ||
        text[colon + 3] != ':')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && i != colon + 3 && !IsDigit(text[i]))
            return false;
    return text[colon + 1] < '6' && text[colon + 4] < '6';
}

void CheckText(const AnsiString& text) {
    std::string message;
    const std::optional<TDateTime> d = Parse(text, message);
    const Reading expected = Reference(text);
    FUZZ_CHECK(d.has_value() == expected.ms.has_value());
    if (!d) {
        FUZZ_CHECK(message == expected.message);
    } else {
        FUZZ_CHECK(*d >= 0 && *d < 1);
        FUZZ_CHECK(tallomir::RoundToMilliseconds(*d) == *expected.ms);
        // What it shows of an accepted duration reads back as the same duration.
        const AnsiString shown = tallomir::FormatCountdown(*d);
        FUZZ_CHECK(IsCountdownShape(shown));
        std::string again;
        FUZZ_CHECK(Parse(shown, again) == d);
    }
    // Digits and ":" are all it reads: any other byte is a separator, just as ":" is.
    AnsiString colons = text;
    for (char& ch : colons)
        if (!IsDigit(ch))
            ch = ':';
    std::string colonMessage;
    const std::optional<TDateTime> same = Parse(colons, colonMessage);
    FUZZ_CHECK(same == d);
    // The command line takes digits and ":" alone, and then exactly what the field takes.
    tallomir::CommandOptions options;
    options.time = text;
    const bool taken = tallomir::CheckOptions(options).empty();
    FUZZ_CHECK(taken == (d && colons == text && !text.empty()));
}

void CheckInterval(TDateTime interval) {
    const AnsiString shown = tallomir::FormatCountdown(interval);
    if (!std::isfinite(interval))
        return;
    const double ms = std::nearbyint(interval * 86400000.0);
    if (std::fabs(ms) < 9e18) {
        // The time of day: the magnitude's milliseconds modulo one day.
        const auto t = static_cast<std::int64_t>(std::fabs(ms)) % 86400000;
        const tallomir::TimeParts parts = tallomir::SplitTimeOfDay(interval);
        FUZZ_CHECK(parts.Hour == t / 3600000 && parts.Min == t / 60000 % 60 &&
                   parts.Sec == t / 1000 % 60 && parts.MSec == t % 1000);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02d.%02d.%02d", static_cast<int>(t / 3600000),
                      static_cast<int>(t / 60000 % 60), static_cast<int>(t / 1000 % 60));
        FUZZ_CHECK(tallomir::FormatTimeOfDay(interval, '.') == expected);
    }
    if (ms < 0) {
        FUZZ_CHECK(shown == "0:00:00"); // any time past the end
        return;
    }
    if (ms >= 86400000.0) {
        FUZZ_CHECK(shown.size() >= 8 && shown.size() < 32);
        return;
    }
    FUZZ_CHECK(IsCountdownShape(shown));
    const auto t = static_cast<std::int64_t>(ms);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d:%02d:%02d", static_cast<int>(t / 3600000),
                  static_cast<int>(t / 60000 % 60), static_cast<int>(t / 1000 % 60));
    FUZZ_CHECK(shown == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    CheckText(text);
    if (size >= sizeof(double)) {
        double interval;
        std::memcpy(&interval, data, sizeof interval);
        CheckInterval(interval);
        // Intervals near the range that counts: a second's worth of milliseconds either side.
        std::int32_t ms;
        std::memcpy(&ms, data, sizeof ms);
        CheckInterval(ms / 86400000.0);
    }
    return 0;
}
