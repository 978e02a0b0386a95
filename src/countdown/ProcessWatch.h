// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <functional>
#include <vector>

#include "countdown/ProgramProcesses.h"

class QSocketNotifier;

namespace tallomir {

/// Waits, through the kernel, for a program's processes to end: a pidfd for each, which the
/// event loop polls. Once every one has ended, a name is looked for again (a program that
/// started anew under it is waited for too); when none is left, the handler runs once, from
/// the event loop. A program already gone when the watch begins calls it at once, also from
/// the event loop.
class ProcessWatch : public QObject {
  public:
    ProcessWatch(ProgramTarget target, uid_t user, std::function<void()> onEnded);
    ~ProcessWatch() override;
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    /// How many processes are watched now.
    std::size_t Watched() const { return notifiers_.size(); }

  private:
    /// Opens a pidfd on each of the target's processes; none left ends the watch.
    void Look();
    /// Runs the handler from the event loop, unless the watch was cancelled by then.
    void Finish();
    void Ended(QSocketNotifier* notifier);
    void Drop(QSocketNotifier* notifier);

    ProgramTarget target_;
    uid_t user_;
    std::function<void()> onEnded_;
    bool done_ = false;
    /// A process of the program could not be given a pidfd: the watch never ends the countdown.
    bool blind_ = false;
    std::vector<QSocketNotifier*> notifiers_;
};

} // namespace tallomir
