// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "platform/Sound.h"

class QSocketNotifier;

namespace tallomir {

/// Sound files played once each by a helper process of their own (tallomir-play-wav), started
/// without a shell. Whatever a file or the sound server does, it holds back that process alone:
/// starting a sound never waits, and no helper is ever waited for. The helper looks at the file
/// and tells through a pipe whether it found one to play; the kernel tells through a pidfd when
/// it ended, and it is reaped then (without a pidfd, its end is looked for with waitpid a few
/// times a second). A helper ends with its sound (no later than the sound's
/// length and a margin) and is told the program's pid, so that it never outlives the program,
/// even a killed one. The ones still running when the player goes away (the program ends) are
/// killed.
class SoundHelperLauncher : public QObject, public ISoundPlayer {
    Q_OBJECT
  public:
    /// How often the end of a helper without a pidfd is looked for.
    static constexpr int EndPollMs = 200;
    /// Opens a pidfd for a process: -1 where the kernel gives none.
    using PidFdOpener = std::function<int(pid_t)>;

    /// helper: the path of the playing program; by default it is found next to the program, or in
    /// the program's libexec folder. openPidFd: pidfd_open by default.
    explicit SoundHelperLauncher(QString helper = DefaultHelper(), QObject* parent = nullptr,
                                 PidFdOpener openPidFd = {});
    ~SoundHelperLauncher() override;
    bool PlaySoundA(const PathString& path, std::uintptr_t module, std::uint32_t flags) override;
    void SetOnSound(SoundHandler handler) override { onSound_ = std::move(handler); }
    /// The sounds still alive: loading or playing.
    int Active() const;
    /// The process ids of the sounds still alive.
    std::vector<pid_t> Pids() const;

    static QString DefaultHelper();

  private:
    struct Helper;
    /// Takes the helper's finding from its pipe, if it has come (or the pipe closed empty).
    void ReadFinding(Helper& helper);
    /// Hears the helper's end: through its pidfd, else by looking for it.
    void WatchEnd(Helper* helper);
    /// The helper ended: its finding if still untold, then its end; it is reaped unless it was.
    void Ended(Helper* helper, bool reaped);
    void Tell(const PathString& path, SoundEvent event);

    QString helper_;
    PidFdOpener openPidFd_;
    std::vector<std::unique_ptr<Helper>> helpers_;
    SoundHandler onSound_;
};

} // namespace tallomir
