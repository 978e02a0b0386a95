#pragma once
#include <QObject>

#include "platform/Sound.h"

namespace tallomir {

/// Sound files played once each by QSoundEffect on the default audio output. Every sound gets a
/// player of its own, which lives until the sound has ended or failed to load.
class QtSoundPlayer : public QObject, public ISoundPlayer {
    Q_OBJECT
  public:
    explicit QtSoundPlayer(QObject* parent = nullptr);
    bool PlaySoundA(const PathString& path, std::uintptr_t module, std::uint32_t flags) override;
    /// The players still alive: loading or playing.
    int Active() const;
};

} // namespace tallomir
