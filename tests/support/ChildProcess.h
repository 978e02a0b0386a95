// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A process that a test starts and ends by its pid, whatever way the test leaves.
#include <QProcess>
#include <memory>

namespace tallomir::test {

struct ChildProcess {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~ChildProcess() { Stop(); }
    void Stop() {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    qint64 pid() const { return process->processId(); }
    bool Running() const { return process->state() == QProcess::Running; }
    /// Whether it ended on a signal within a few seconds.
    bool Signalled() {
        return process->waitForFinished(5000) && process->exitStatus() == QProcess::CrashExit;
    }
};

} // namespace tallomir::test
