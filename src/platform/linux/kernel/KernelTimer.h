// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "platform/Platform.h"

namespace tallomir {

/// The main window's timer on the kernel's own timers, so that a running countdown sleeps until
/// a tick has something to do. The ticks come from a timerfd on CLOCK_BOOTTIME, which goes on
/// counting while the machine is suspended: a tick due during a suspend comes as the machine
/// wakes. While on, a second timerfd, on CLOCK_REALTIME, armed for the far future with
/// TFD_TIMER_CANCEL_ON_SET, hears the wall clock being set (and the wake from a suspend), which
/// it passes on to the handler of SetOnClockSet. Both wake the event loop through a
/// QSocketNotifier, and only when they fire.
class KernelTimer : public ITimer {
  public:
    explicit KernelTimer(int intervalMs = TimerIntervalMs);
    ~KernelTimer() override;
    KernelTimer(const KernelTimer&) = delete;
    KernelTimer& operator=(const KernelTimer&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetOnTimer(std::function<void()> handler) override { onTick_ = std::move(handler); }
    void SetNextTick(std::int64_t ms) override;
    void SetOnClockSet(std::function<void()> handler) override { onClockSet_ = std::move(handler); }

  private:
    /// Makes the two timerfds and their notifiers; false when the kernel gives none.
    bool Open();
    /// Arms the tick: the first after firstNs nanoseconds, then one every interval.
    void Arm(std::int64_t firstNs);
    /// Arms the watch of the wall clock, or disarms it.
    void WatchClock(bool on);
    void Ticked();
    void ClockSet();

    std::int64_t intervalNs_;
    bool enabled_ = false;
    int tickFd_ = -1;
    int clockFd_ = -1;
    std::unique_ptr<QSocketNotifier> tickNotifier_;
    std::unique_ptr<QSocketNotifier> clockNotifier_;
    std::function<void()> onTick_;
    std::function<void()> onClockSet_;
};

} // namespace tallomir
