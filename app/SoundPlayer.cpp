#include "SoundPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

namespace {
// Qt's sound sample cache decodes in a thread of its own and deadlocks at
// process exit when that thread is still decoding. A sound is therefore
// decoded only when it is first played, and the player lets a decode in
// progress finish before it goes; a short WAVE decodes in milliseconds.
constexpr int DecodeFinishLimitMs = 2000;
} // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() {
    QElapsedTimer waited;
    waited.start();
    for (QSoundEffect* effect : {ring_, alarm_}) {
        while (effect && effect->status() == QSoundEffect::Loading && waited.elapsed() < DecodeFinishLimitMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
    }
}

QSoundEffect* SoundPlayer::Effect(TSound sound) {
    QSoundEffect*& effect = sound == TSound::Ring ? ring_ : alarm_;
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(sound == TSound::Ring ? QStringLiteral("qrc:/sounds/Sound_ring5.wav")
                                                     : QStringLiteral("qrc:/sounds/Sound_alarm1.wav")));
    }
    return effect;
}

// Started and left alone: a machine without audio output keeps the effect
// "playing" until it is destroyed, so nothing here may wait for its end.
void SoundPlayer::Play(TSound sound) {
    QSoundEffect* effect = Effect(sound);
    (sound == TSound::Ring ? ringCount_ : alarmCount_)++;
    effect->stop();
    effect->play();
}
