// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/kernel/KernelTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tallomir {

namespace {

constexpr std::int64_t NsPerSec = 1000000000;
constexpr std::int64_t NsPerMs = 1000000;

timespec Span(std::int64_t ns) {
    return {static_cast<time_t>(ns / NsPerSec), static_cast<long>(ns % NsPerSec)};
}

// Reads a timerfd's count of expirations; false when the read failed (ECANCELED: the clock was
// set) or found nothing to read.
bool Drain(int fd) {
    std::uint64_t expirations = 0;
    return read(fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations);
}

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

KernelTimer::KernelTimer(int intervalMs) : intervalNs_(std::int64_t{intervalMs} * NsPerMs) {}

KernelTimer::~KernelTimer() {
    tickNotifier_.reset();
    clockNotifier_.reset();
    CloseFd(tickFd_);
    CloseFd(clockFd_);
}

bool KernelTimer::Open() {
    if (tickFd_ >= 0)
        return true;
    const int tick = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (tick < 0)
        return false;
    const int clock = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clock < 0) {
        close(tick);
        return false;
    }
    tickFd_ = tick;
    clockFd_ = clock;
    tickNotifier_ = std::make_unique<QSocketNotifier>(tickFd_, QSocketNotifier::Read);
    QObject::connect(tickNotifier_.get(), &QSocketNotifier::activated, [this] { Ticked(); });
    clockNotifier_ = std::make_unique<QSocketNotifier>(clockFd_, QSocketNotifier::Read);
    QObject::connect(clockNotifier_.get(), &QSocketNotifier::activated, [this] { ClockSet(); });
    return true;
}

void KernelTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    if (!enabled) {
        enabled_ = false;
        Arm(0);
        WatchClock(false);
        return;
    }
    if (!Open())
        throw EOutOfResources("Not enough timers available");
    enabled_ = true;
    Arm(intervalNs_);
    WatchClock(true);
}

void KernelTimer::SetNextTick(std::int64_t ms) {
    if (!enabled_)
        return;
    // A zero value would disarm the timer: "at once" is one nanosecond.
    Arm(ms > 0 ? ms * NsPerMs : 1);
}

void KernelTimer::Arm(std::int64_t firstNs) {
    if (tickFd_ < 0)
        return;
    itimerspec setting{};
    setting.it_value = Span(firstNs);
    setting.it_interval = Span(firstNs > 0 ? intervalNs_ : 0);
    timerfd_settime(tickFd_, 0, &setting, nullptr);
}

void KernelTimer::WatchClock(bool on) {
    if (clockFd_ < 0)
        return;
    // An instant the clock does not reach: the timer never fires, it is only cancelled when
    // the clock is set. Fixed rather than reckoned from now, so that a clock read through a
    // shifted face (a test's) cannot put it in the past.
    itimerspec setting{};
    if (on)
        setting.it_value.tv_sec = static_cast<time_t>(std::int64_t{1} << 40);
    timerfd_settime(clockFd_, on ? TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET : 0, &setting,
                    nullptr);
}

void KernelTimer::Ticked() {
    if (!Drain(tickFd_) || !enabled_)
        return;
    if (onTick_)
        onTick_();
}

void KernelTimer::ClockSet() {
    const bool set = !Drain(clockFd_) && errno == ECANCELED;
    if (!enabled_)
        return;
    // The watch is spent once cancelled: it is armed again before anyone hears of it.
    WatchClock(true);
    if (set && onClockSet_)
        onClockSet_();
}

} // namespace tallomir
