// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "base/DateTime.h"
#include "countdown/ProgramProcesses.h"

namespace tallomir {

class IClock;
class ProcessWatch;

/// What stands for "Apagar el ordenador" at the end: the shut-down, or the machine's sleep.
enum class PowerChoice { ShutDown, Suspend, Hibernate };

/// What a countdown may be given beyond the window's boxes, from the command line or the
/// session bus: the machine's sleep in the place of its shut-down, an end when a program ends,
/// an end at a time of day. The run control reaches them through this object alone: Begin at a
/// start, EndTime whenever the wall clock or the time zone may have changed, Disarm at every
/// stop; Clear forgets them once the countdown they were given for is over.
class CountdownEnds {
  public:
    CountdownEnds();
    ~CountdownEnds();
    CountdownEnds(const CountdownEnds&) = delete;
    CountdownEnds& operator=(const CountdownEnds&) = delete;

    PowerChoice power = PowerChoice::ShutDown;
    /// The program whose end ends the countdown (--cuando-acabe).
    std::optional<ProgramTarget> program;
    /// The local time of day, in seconds since midnight, at which it ends (--a-las).
    std::optional<int> timeOfDay;

    /// Whether any of them is in effect.
    bool Any() const;
    /// What follows "Final: hh:mm:ss" while any is in effect, as ", suspender, cuando acabe
    /// ffmpeg" (the sleep only while its box is ticked); empty otherwise.
    AnsiString Note(bool powerTicked) const;
    /// The option name of the power action: apagar, suspender or hibernar.
    const char* PowerName() const;

    /// At a start at now (UTC) with the typed duration: the end instant, now plus the duration,
    /// or with a time of day its next coming. The program, if any, is watched from here on:
    /// onEnded runs once, from the event loop, when its last process has ended (at once when
    /// none is left by now).
    TDateTime Begin(const IClock& clock, TDateTime now, TDateTime duration,
                    std::function<void()> onEnded);
    /// The running countdown's end instant again: that of a time of day moves with the zone's
    /// rules and the clock; any other stays endTime.
    TDateTime EndTime(const IClock& clock, TDateTime endTime) const;
    /// Whether a program is watched now.
    bool Watching() const { return watch_ != nullptr; }
    /// Stops watching: onEnded will not run.
    void Disarm();
    /// Forgets them all, and stops watching.
    void Clear();

  private:
    /// The local date and time at which a time-of-day countdown ends, and its start: the end is
    /// the first instant after the start at which the local clock reads that time.
    std::optional<TDateTime> targetLocal_;
    TDateTime begun_ = 0;
    std::unique_ptr<ProcessWatch, void (*)(ProcessWatch*)> watch_;
};

} // namespace tallomir
