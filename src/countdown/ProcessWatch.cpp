// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "countdown/ProcessWatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace tallomir {

ProcessWatch::ProcessWatch(ProgramTarget target, uid_t user, std::function<void()> onEnded)
    : target_(std::move(target)), user_(user), onEnded_(std::move(onEnded)) {
    Look();
}

ProcessWatch::~ProcessWatch() {
    while (!notifiers_.empty())
        Drop(notifiers_.back());
}

void ProcessWatch::Look() {
    for (const pid_t pid : FindProcesses(target_, user_)) {
        const int fd = OpenPidfd(pid);
        if (fd < 0) {
            // Gone already; any other failure leaves a process whose end cannot be seen, and
            // it is never taken for ended: the countdown then ends at its time.
            blind_ = blind_ || errno != ESRCH;
            continue;
        }
        // Looked at again once the pidfd holds the process: an id that its process left and
        // another took between the look and the open is not the program's. A process that
        // ended meanwhile reads as ended at the first poll.
        const auto info = ReadProcess(pid);
        if (info && !IsTargets(*info, pid, target_, user_)) {
            ::close(fd);
            continue;
        }
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] { Ended(notifier); });
        notifiers_.push_back(notifier);
    }
    if (notifiers_.empty() && !blind_)
        Finish();
}

void ProcessWatch::Finish() {
    // The end comes from the event loop, never inside the caller; the handler runs outside the
    // watch, which it may end.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<ProcessWatch>(this)] {
            if (!self || self->done_)
                return;
            self->done_ = true;
            const std::function<void()> onEnded = self->onEnded_;
            onEnded();
        },
        Qt::QueuedConnection);
}

void ProcessWatch::Ended(QSocketNotifier* notifier) {
    Drop(notifier);
    // An id is one process: once it ended, any other under that id is another program.
    if (notifiers_.empty() && !done_) {
        if (target_.pid)
            Finish();
        else
            Look();
    }
}

void ProcessWatch::Drop(QSocketNotifier* notifier) {
    notifier->setEnabled(false);
    ::close(static_cast<int>(notifier->socket()));
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
    notifier->deleteLater();
}

} // namespace tallomir
