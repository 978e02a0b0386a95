#include "platform/linux/QtSoundPlayer.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace tallomir {

QtSoundPlayer::QtSoundPlayer(QObject* parent) : QObject(parent) {}

bool QtSoundPlayer::PlaySoundA(const PathString& path, std::uintptr_t /*module*/,
                               std::uint32_t /*flags*/) {
    if (path.empty())
        return false;
    auto* effect = new QSoundEffect(this);
    connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
    effect->play();
    return true;
}

int QtSoundPlayer::Active() const {
    return static_cast<int>(
        findChildren<QSoundEffect*>(QString(), Qt::FindDirectChildrenOnly).size());
}

} // namespace tallomir
