#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <sys/types.h>
#include <vector>

#include "platform/Sound.h"

namespace tallomir {

/// Sound files played once each by a helper process of their own (tallomir-play-wav), started
/// without a shell. Whatever a file or the sound server does, it holds back that process alone:
/// starting a sound never waits, and no helper is ever waited for. A helper ends with its sound
/// (no later than the sound's length and a margin) and is told the program's pid, so that it
/// never outlives the program, even a killed one. Helpers that end are reaped on a timer; the
/// ones still running when the player goes away (the program ends) are killed.
class QtSoundPlayer : public QObject, public ISoundPlayer {
    Q_OBJECT
  public:
    /// helper: the path of the playing program; by default it is found next to the program, or in
    /// the program's libexec folder.
    explicit QtSoundPlayer(QString helper = DefaultHelper(), QObject* parent = nullptr);
    ~QtSoundPlayer() override;
    bool PlaySoundA(const PathString& path, std::uintptr_t module, std::uint32_t flags) override;
    /// The sounds still alive: loading or playing.
    int Active() const;
    /// The process ids of the sounds still alive.
    std::vector<pid_t> Pids() const { return children_; }

    static QString DefaultHelper();

  private:
    void Reap();

    QString helper_;
    std::vector<pid_t> children_;
    QTimer reaper_;
};

} // namespace tallomir
