// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "countdown/CountdownEnds.h"

#include <unistd.h>

#include "countdown/ProcessWatch.h"
#include "countdown/TimeOfDayEnd.h"
#include "platform/Platform.h"

namespace tallomir {

namespace {

/// The watch's handler runs outside it: a watch may go at any time.
void Release(ProcessWatch* watch) {
    delete watch;
}

} // namespace

// The deleter is a function pointer, so the header gets by with a forward declaration of
// ProcessWatch; the delete itself sits in this file, where the type is complete.
CountdownEnds::CountdownEnds() : watch_(nullptr, Release) {}

CountdownEnds::~CountdownEnds() = default;

bool CountdownEnds::Any() const {
    return power != PowerChoice::ShutDown || program || timeOfDay;
}

const char* CountdownEnds::PowerName() const {
    switch (power) {
    case PowerChoice::Suspend:
        return "suspender";
    case PowerChoice::Hibernate:
        return "hibernar";
    case PowerChoice::ShutDown:
        break;
    }
    return "apagar";
}

// Each part brings its own leading ", ", so the result can be appended to the final time as it is;
// ShowEnds cuts the first two characters when nothing precedes it.
AnsiString CountdownEnds::Note(bool powerTicked) const {
    AnsiString note;
    if (powerTicked && power != PowerChoice::ShutDown)
        note += AnsiString(", ") + PowerName();
    if (program)
        note += ", cuando acabe " + TargetName(*program);
    return note;
}

TDateTime CountdownEnds::Begin(const IClock& clock, TDateTime now, TDateTime duration,
                               std::function<void()> onEnded) {
    // The former watch goes first, so its handler cannot end the countdown that starts here.
    Disarm();
    targetLocal_.reset();
    TDateTime end = now + duration;
    // A time of day takes precedence over the typed duration, which is then ignored. The local
    // target and the start are both kept, because EndTime works the instant out again from them.
    if (timeOfDay) {
        targetLocal_ = NextLocalTimeOfDay(clock, now, *timeOfDay);
        begun_ = now;
        end = InstantOf(clock, *targetLocal_, begun_);
    }
    if (program)
        watch_.reset(new ProcessWatch(*program, ::getuid(), std::move(onEnded)));
    return end;
}

TDateTime CountdownEnds::EndTime(const IClock& clock, TDateTime endTime) const {
    return targetLocal_ ? InstantOf(clock, *targetLocal_, begun_) : endTime;
}

void CountdownEnds::Disarm() {
    // Destroying the watch also cancels an end already queued in the event loop: that call finds
    // its QPointer null and returns.
    watch_.reset();
}

void CountdownEnds::Clear() {
    Disarm();
    power = PowerChoice::ShutDown;
    program.reset();
    timeOfDay.reset();
    targetLocal_.reset();
}

} // namespace tallomir
