// The result sounds as the desktop program plays them: a whole update in
// virtual time against the simulated reader/writer, with the program's own
// sound player in place of the recorder. Under Xvfb or in a terminal nothing
// can be heard, so the test looks at which sound the player started.
#include "SoundPlayer.h"
#include "UpdateRig.h"
#include "WidgetTestSupport.h"

#include <QElapsedTimer>
#include <QSoundEffect>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Waits for the sound's file to be decoded (or to fail).
QSoundEffect::Status Decoded(const QSoundEffect* effect) {
    QElapsedTimer waited;
    waited.start();
    while (effect->status() == QSoundEffect::Loading && waited.elapsed() < 5000) QTest::qWait(10);
    return effect->status();
}
} // namespace

TEST(ResultSounds, AnOkUpdateStartsTheRingAndAnNgUpdateTheAlarm) {
    TestApp();
    struct Case {
        const char* what;
        bool wrongCrc;
        TSound expected;
        TSound other;
        const char* file;
    };
    const Case cases[] = {
        {"OK", false, TSound::Ring, TSound::Alarm, "Sound_ring5.wav"},
        {"NG (the device's CRC differs)", true, TSound::Alarm, TSound::Ring, "Sound_alarm1.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateRig rig;
        SimBootConfig boot;
        boot.wrongCrc = c.wrongCrc;
        rig.AddDevice("COM1", {}, boot);
        rig.CreateController();
        ASSERT_TRUE(rig.Startup().found);

        SoundPlayer player;
        TUpdatePeople people = rig.UpdatePeople();
        people.sounds = &player;
        TB_WriteClick(*rig.win, rig.update, people);
        EXPECT_EQ(rig.result.label1, c.wrongCrc ? "NG" : "OK");

        const QSoundEffect* started = player.EffectFor(c.expected);
        ASSERT_NE(started, nullptr);
        EXPECT_TRUE(started->source().toString().endsWith(QLatin1String(c.file)))
            << started->source().toString().toStdString();
        EXPECT_TRUE(started->isPlaying());
        EXPECT_EQ(Decoded(started), QSoundEffect::Ready) << "the sound's file is in the program and decodes";
        const QSoundEffect* other = player.EffectFor(c.other);
        EXPECT_TRUE(!other || !other->isPlaying()) << "only one sound";
    }
}
