// The result sounds on Windows: the WAVE file from the program's resources,
// played from memory in the background by the system (winmm).
#include "SoundPlayer.h"

#include <QFile>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

// A sound still playing reads from ring_ or alarm_: it is stopped before they go.
SoundPlayer::~SoundPlayer() {
    if (!ring_.isEmpty() || !alarm_.isEmpty()) PlaySoundW(nullptr, nullptr, 0);
}

// Started and left alone: the call returns at once and the sound plays on.
// A sound started while the other still plays replaces it (both files stay
// loaded, so the one cut off never reads freed memory). Without an audio
// device the call fails quietly; the result dialog tells the outcome anyway.
void SoundPlayer::Play(TSound sound) {
    QByteArray& wave = sound == TSound::Ring ? ring_ : alarm_;
    (sound == TSound::Ring ? ringCount_ : alarmCount_)++;
    if (wave.isEmpty()) {
        QFile file(sound == TSound::Ring ? QStringLiteral(":/sounds/Sound_ring5.wav")
                                         : QStringLiteral(":/sounds/Sound_alarm1.wav"));
        if (file.open(QIODevice::ReadOnly)) wave = file.readAll();
        if (wave.isEmpty()) return;
    }
    PlaySoundW(reinterpret_cast<LPCWSTR>(wave.constData()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}
