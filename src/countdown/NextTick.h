// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstdint>

namespace tallomir {

/// The longest a running countdown sleeps: once a minute it reads the wall clock again, for a
/// change of the clock that no notice announced.
constexpr std::int64_t LongestSleepMs = 60000;

/// How late a sample may come to share a wake with the time field's new text: the lateness a
/// tick of the 200 ms timer always had.
constexpr std::int64_t SampleLatenessMs = 200;

/// What a running countdown has to wake for, seen from one moment of it.
struct TickNeeds {
    /// Milliseconds to EndTime; 1000 or more while the countdown runs.
    std::int64_t msLeft = 0;
    /// The window is on screen: its time field shows a new text each second.
    bool fieldShown = false;
    /// Milliseconds to the receive window's next sample (0 when due); negative while the
    /// inactivity option is off.
    std::int64_t msToSample = -1;
    /// A warning is to come when the field reads one minute.
    bool warningToCome = false;
    /// The warning was given but is not shown: it is tried again each second.
    bool warningAgain = false;
};

/// Milliseconds from that moment to the next tick that has something to do: the end (the
/// first millisecond at which less than a second is left), the field's next text while it is
/// shown (the moment the whole seconds left change), the warning's minute, the next sample, and
/// at the latest LongestSleepMs. A sample due a little before a new text waits for it, up to
/// SampleLatenessMs. Never below 1: a moment with nothing due yet waits for it.
std::int64_t MsToNextTick(const TickNeeds& needs);

} // namespace tallomir
