// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "countdown/NextTick.h"

#include <algorithm>

#include "countdown/Unattended.h"

namespace tallomir {

namespace {

// The field reads whole seconds, truncated: it changes as the time left falls below a whole
// second, that is at msLeft = 1000 k - 1. The end is the change to "0:00:00" (999 ms left), and
// the warning comes with "0:01:00" (60999 ms left).
constexpr std::int64_t SecondMs = 1000;

std::int64_t MsToNextText(std::int64_t msLeft) {
    return msLeft % SecondMs + 1;
}

} // namespace

std::int64_t MsToNextTick(const TickNeeds& needs) {
    if (needs.msLeft < SecondMs) // already at its end: no reason to sleep long
        return 1;
    std::int64_t next = std::min(LongestSleepMs, needs.msLeft - (SecondMs - 1));
    const std::int64_t warningAt = WarningLeadMs + SecondMs - 1;
    if (needs.warningToCome && needs.msLeft > warningAt)
        next = std::min(next, needs.msLeft - warningAt);
    if (needs.warningAgain)
        next = std::min(next, SecondMs);
    const std::int64_t text = MsToNextText(needs.msLeft);
    if (needs.fieldShown)
        next = std::min(next, text);
    if (needs.msToSample >= 0) {
        std::int64_t sample = needs.msToSample;
        if (needs.fieldShown && sample < text && text - sample <= SampleLatenessMs)
            sample = text;
        next = std::min(next, sample);
    }
    return std::max<std::int64_t>(next, 1);
}

} // namespace tallomir
