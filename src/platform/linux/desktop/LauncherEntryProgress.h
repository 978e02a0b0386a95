// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QDBusConnection>
#include <QElapsedTimer>
#include <optional>

#include "platform/TaskbarProgress.h"

namespace tallomir {

/// The progress as the signal com.canonical.Unity.LauncherEntry.Update on the session bus,
/// for the program's desktop file (KDE Plasma's task manager, Ubuntu's dock, Dash to Dock, Plank
/// draw it). A signal is sent without waiting for anyone; the one that hides the progress is
/// also sent when the object goes, and the bus is given up to a second to take it.
class LauncherEntryProgress : public ITaskbarProgress {
  public:
    static constexpr int IntervalMs = 1000;
    static constexpr int FlushTimeoutMs = 1000;

    /// bus: the session bus when none is given, reached at the first Show.
    explicit LauncherEntryProgress(std::optional<QDBusConnection> bus = std::nullopt);
    ~LauncherEntryProgress() override;
    LauncherEntryProgress(const LauncherEntryProgress&) = delete;
    LauncherEntryProgress& operator=(const LauncherEntryProgress&) = delete;

    void Show(double fraction) override;
    void Hide() override;

  private:
    void Send(double fraction, bool visible);

    std::optional<QDBusConnection> bus_;
    bool shown_ = false;
    QElapsedTimer sinceSent_;
};

} // namespace tallomir
