// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/Platform.h"

namespace tallomir {

TDateTime IClock::FromLocal(TDateTime local) const {
    const std::int64_t wanted = UnixMsFromDateTime(local);
    const auto localOf = [this](std::int64_t utcMs) {
        return UnixMsFromDateTime(ToLocal(DateTimeFromUnixMs(utcMs)));
    };
    // The zone's offsets a day before, at and a day after: a change of summer time (or of a
    // zone's rules) lies between them. Each gives an instant; those that read the wanted time
    // are the answers, and the first of them is the one.
    std::int64_t candidates[3];
    std::int64_t found = std::numeric_limits<std::int64_t>::max();
    int n = 0;
    for (const std::int64_t probe : {wanted - MSecsPerDay, wanted, wanted + MSecsPerDay}) {
        const std::int64_t instant = wanted - (localOf(probe) - probe);
        candidates[n++] = instant;
        if (localOf(instant) == wanted)
            found = std::min(found, instant);
    }
    if (found != std::numeric_limits<std::int64_t>::max())
        return DateTimeFromUnixMs(found);
    // A time that the spring change skips: the first instant whose face reads it or later,
    // which lies between the candidates.
    std::int64_t low = *std::min_element(candidates, candidates + n);
    std::int64_t high = *std::max_element(candidates, candidates + n);
    if (localOf(high) < wanted)
        return DateTimeFromUnixMs(high);
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        (localOf(middle) >= wanted ? high : low) = middle;
    }
    return DateTimeFromUnixMs(high);
}

} // namespace tallomir
