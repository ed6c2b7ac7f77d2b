// The two sounds of the update result, played from the program's resources:
// through Qt Multimedia, and on Windows through the system's own sound call
// (the program needs no multimedia module there).
#pragma once

#include "UpdatePeople.h"

#include <QObject>

#ifdef Q_OS_WIN
#include <QByteArray>
#else
class QSoundEffect;
#endif

class SoundPlayer : public QObject, public ISoundPlayer {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    void Play(TSound sound) override;

    // Sounds asked for (also when the machine has no audio output).
    int PlayCount(TSound sound) const { return sound == TSound::Ring ? ringCount_ : alarmCount_; }
#ifdef Q_OS_WIN
    // The WAVE file that plays `sound`; empty until it was first played.
    const QByteArray& WaveFor(TSound sound) const { return sound == TSound::Ring ? ring_ : alarm_; }
#else
    // The effect that plays `sound`; nullptr until it was first played.
    const QSoundEffect* EffectFor(TSound sound) const { return sound == TSound::Ring ? ring_ : alarm_; }
#endif

  private:
#ifdef Q_OS_WIN
    // The system plays from this memory while the call has long returned, so
    // each file stays loaded for the player's whole life.
    QByteArray ring_;
    QByteArray alarm_;
#else
    QSoundEffect* Effect(TSound sound);

    QSoundEffect* ring_ = nullptr;
    QSoundEffect* alarm_ = nullptr;
#endif
    int ringCount_ = 0;
    int alarmCount_ = 0;
};
