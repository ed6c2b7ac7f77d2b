// The two sounds of the update result, played from the program's resources.
#pragma once

#include "UpdatePeople.h"

#include <QObject>

class QSoundEffect;

class SoundPlayer : public QObject, public ISoundPlayer {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    void Play(TSound sound) override;

    // Sounds asked for (also when the machine has no audio output).
    int PlayCount(TSound sound) const { return sound == TSound::Ring ? ringCount_ : alarmCount_; }
    // The effect that plays `sound`; nullptr until it was first played.
    const QSoundEffect* EffectFor(TSound sound) const { return sound == TSound::Ring ? ring_ : alarm_; }

  private:
    QSoundEffect* Effect(TSound sound);

    QSoundEffect* ring_ = nullptr;
    QSoundEffect* alarm_ = nullptr;
    int ringCount_ = 0;
    int alarmCount_ = 0;
};
