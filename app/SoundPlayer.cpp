#include "SoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent), ring_(new QSoundEffect(this)), alarm_(new QSoundEffect(this)) {
    ring_->setSource(QUrl(QStringLiteral("qrc:/sounds/Sound_ring5.wav")));
    alarm_->setSource(QUrl(QStringLiteral("qrc:/sounds/Sound_alarm1.wav")));
}

SoundPlayer::~SoundPlayer() = default;

// Started and left alone: a machine without audio output keeps the effect
// "playing" until it is destroyed, so nothing here may wait for its end.
void SoundPlayer::Play(TSound sound) {
    QSoundEffect* effect = sound == TSound::Ring ? ring_ : alarm_;
    (sound == TSound::Ring ? ringCount_ : alarmCount_)++;
    effect->stop();
    effect->play();
}
