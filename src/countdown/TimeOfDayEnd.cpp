// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "countdown/TimeOfDayEnd.h"

#include <cstdint>

#include "platform/Platform.h"

namespace tallomir {

namespace {

/// One group of one or two digits below the limit, taken from text at pos; -1 when there is
/// none.
int Group(const AnsiString& text, std::size_t& pos, int limit) {
    int value = 0;
    std::size_t digits = 0;
    // Reading stops after a third digit, which is enough to make an overlong group fail below and
    // keeps value under 1000, so a long run of digits cannot overflow it.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits >= 1 && digits <= 2 && value < limit ? value : -1;
}

} // namespace

std::optional<int> ParseTimeOfDay(const AnsiString& text) {
    std::size_t pos = 0;
    const int hours = Group(text, pos, 24);
    // The length test comes first, so text[pos] is read only inside the text; the increment then
    // leaves pos on the first digit of the minutes.
    if (hours < 0 || pos >= text.size() || text[pos++] != ':')
        return std::nullopt;
    const int minutes = Group(text, pos, 60);
    if (minutes < 0)
        return std::nullopt;
    int seconds = 0;
    if (pos < text.size()) {
        // Once minutes are followed by anything, a full seconds group must end the text: "12:30:"
        // and "12:30:05x" both fail, while "7:05:09" gives 25200 + 300 + 9 = 25509.
        if (text[pos++] != ':' || (seconds = Group(text, pos, 60)) < 0 || pos != text.size())
            return std::nullopt;
    }
    return hours * 3600 + minutes * 60 + seconds;
}

AnsiString FormatSecondsOfDay(int seconds, char separator) {
    const auto two = [](int value) {
        // Two digits hold only for 0 to 99, so the caller must pass a non-negative count below 100
        // hours.
        return AnsiString(1, static_cast<char>('0' + value / 10)) +
               static_cast<char>('0' + value % 10);
    };
    return two(seconds / 3600) + separator + two(seconds / 60 % 60) + separator + two(seconds % 60);
}

TDateTime InstantOf(const IClock& clock, TDateTime local, TDateTime notBefore) {
    const TDateTime first = clock.FromLocal(local);
    const std::int64_t after = UnixMsFromDateTime(notBefore);
    if (UnixMsFromDateTime(first) > after)
        return first;
    // Shown again after the autumn change: under the offset in force a day later.
    const std::int64_t wanted = UnixMsFromDateTime(local);
    // The offset (local minus UTC) is sampled at notBefore and a day later, to catch a change
    // between them. With 02:30 shown at 00:30 and 01:30 UTC and notBefore at 00:45, the first
    // probe's +2 h gives 00:30, too early; the second's +1 h gives 01:30.
    for (const std::int64_t probe : {after, after + MSecsPerDay}) {
        const std::int64_t offset =
            UnixMsFromDateTime(clock.ToLocal(DateTimeFromUnixMs(probe))) - probe;
        const std::int64_t instant = wanted - offset;
        // Converting back proves that the probed offset is really in force at the candidate
        // instant.
        if (instant > after &&
            UnixMsFromDateTime(clock.ToLocal(DateTimeFromUnixMs(instant))) == wanted)
            return DateTimeFromUnixMs(instant);
    }
    // This may lie at or before notBefore, so a caller that needs a later instant must compare, as
    // NextLocalTimeOfDay does.
    return first;
}

TDateTime NextLocalTimeOfDay(const IClock& clock, TDateTime now, int seconds) {
    const std::int64_t localMs = UnixMsFromDateTime(clock.ToLocal(now));
    // The doubled remainder rounds down to local midnight for times before 1970 too, where % gives
    // a negative result.
    const std::int64_t dayMs = localMs - ((localMs % MSecsPerDay) + MSecsPerDay) % MSecsPerDay;
    TDateTime target = DateTimeFromUnixMs(dayMs + std::int64_t{seconds} * 1000);
    // The comparison is between UTC instants, since local readings repeat at the autumn change.
    // Equality counts as passed, so a time that is exactly now moves to tomorrow.
    if (UnixMsFromDateTime(InstantOf(clock, target, now)) <= UnixMsFromDateTime(now))
        target = DateTimeFromUnixMs(dayMs + MSecsPerDay + std::int64_t{seconds} * 1000);
    return target;
}

} // namespace tallomir
