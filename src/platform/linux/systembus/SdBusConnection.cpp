// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/systembus/SdBusConnection.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <poll.h>

namespace tallomir {

namespace {

std::uint64_t MonotonicUsec() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

} // namespace

SdBusConnection::SdBusConnection(std::string address, std::function<void()> onActivity,
                                 std::function<void(unsigned)> onDropped, Which which)
    : address_(std::move(address)), which_(which), onActivity_(std::move(onActivity)),
      onDropped_(std::move(onDropped)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { onActivity_(); });
}

SdBusConnection::~SdBusConnection() {
    onDropped_ = nullptr;
    Drop();
}

sd_bus* SdBusConnection::Open() {
    if (bus_)
        return bus_;
    bus_ = Connect();
    if (bus_) {
        ++number_;
        queued_ = left_ = 0;
    }
    return bus_;
}

sd_bus* SdBusConnection::Connect() const {
    // Connects and starts authenticating without waiting for the daemon. The system bus's own
    // is the one that DBUS_SYSTEM_BUS_ADDRESS names, else the standard socket; the session
    // bus's the user's.
    sd_bus* bus = nullptr;
    int r;
    if (address_.empty()) {
        r = which_ == Which::Session ? sd_bus_open_user(&bus) : sd_bus_open_system(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0)
            r = sd_bus_set_address(bus, address_.c_str());
        if (r >= 0)
            r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0)
            r = sd_bus_start(bus);
    }
    if (r < 0)
        return sd_bus_unref(bus);
    return bus;
}

SdBusConnection::Ticket SdBusConnection::Queued() {
    // Written at once when the connection is up and nothing waits before it; else it is the
    // last of the write queue.
    std::uint64_t queued = 0;
    if (!bus_ || sd_bus_get_n_queued_write(bus_, &queued) < 0)
        queued = queued_ + 1;
    queued_ = queued;
    return {number_, left_ + queued};
}

bool SdBusConnection::Written(const Ticket& ticket) const {
    return ticket.connection != 0 && ticket.connection == number_ &&
           (left_ >= ticket.position || queued_ == 0);
}

void SdBusConnection::TrackWrites() {
    if (!bus_)
        return;
    std::uint64_t queued = 0;
    if (sd_bus_get_n_queued_write(bus_, &queued) < 0)
        return;
    // The queue is written from its front. What left it since the last look is at least the
    // difference in length; messages that sd-bus added of its own only make that count lower,
    // so a message is never taken for written before it is.
    left_ += queued_ > queued ? queued_ - queued : 0;
    queued_ = queued;
}

void SdBusConnection::Pump() {
    if (!bus_)
        return;
    int r;
    do
        r = sd_bus_process(bus_, nullptr);
    while (r > 0 && bus_);
    TrackWrites();
    // Lost (the daemon ended, or refused us): the next Open makes a new connection.
    if (bus_ && (r < 0 || sd_bus_is_open(bus_) <= 0))
        Drop();
}

bool SdBusConnection::WorkUntil(const std::function<bool()>& done, int ms) {
    const std::uint64_t until =
        MonotonicUsec() + static_cast<std::uint64_t>(std::max(ms, 0)) * 1000u;
    while (bus_ && !done()) {
        const int r = sd_bus_process(bus_, nullptr);
        TrackWrites();
        if (r < 0 || sd_bus_is_open(bus_) <= 0) {
            Drop();
            break;
        }
        if (r > 0)
            continue;
        const std::uint64_t now = MonotonicUsec();
        if (now >= until || sd_bus_wait(bus_, until - now) < 0)
            break;
    }
    return bus_ && done();
}

bool SdBusConnection::Flush(int ms) {
    return WorkUntil(
        [this] {
            TrackWrites();
            return queued_ == 0;
        },
        ms);
}

void SdBusConnection::Drop() {
    DropNotifiers();
    if (!bus_)
        return;
    // Closing releases the messages still queued for writing: they never reach the daemon.
    sd_bus_close(bus_);
    bus_ = sd_bus_unref(bus_);
    if (onDropped_)
        onDropped_(number_);
}

void SdBusConnection::DropNotifiers() {
    // Switched off now, deleted later: this may run within one of their own signals.
    for (QSocketNotifier* notifier : {readNotifier_, writeNotifier_})
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    readNotifier_ = writeNotifier_ = nullptr;
    fd_ = -1;
}

void SdBusConnection::Arm(qint64 ms) {
    const int fd = bus_ ? sd_bus_get_fd(bus_) : -1;
    if (fd != fd_) {
        DropNotifiers();
        fd_ = fd;
        if (fd >= 0) {
            readNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            writeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            for (QSocketNotifier* notifier : {readNotifier_, writeNotifier_})
                connect(notifier, &QSocketNotifier::activated, this, [this] { onActivity_(); });
        }
    }
    if (fd >= 0) {
        const int events = sd_bus_get_events(bus_);
        readNotifier_->setEnabled(events > 0 && (events & POLLIN));
        writeNotifier_->setEnabled(events > 0 && (events & POLLOUT));
    }
    // The timer: sd-bus's own next deadline, or the owner's, whichever comes first.
    std::uint64_t until = 0;
    if (bus_ && sd_bus_get_timeout(bus_, &until) > 0 && until != UINT64_MAX) {
        const std::uint64_t now = MonotonicUsec();
        const qint64 own = until <= now ? 0 : static_cast<qint64>((until - now + 999) / 1000);
        ms = ms < 0 ? own : std::min(ms, own);
    }
    if (ms < 0)
        timer_->stop();
    else
        timer_->start(static_cast<int>(std::min<qint64>(ms, 24 * 3600 * 1000)));
}

} // namespace tallomir
