// The reminder sound through the event-sound library on a null sound device.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/linux/canberra_sound_player.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using testing::ScopedEnv;

// A home whose sound configuration plays into nothing, so the test needs no sound card.
class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QFile rc(home.filePath(QStringLiteral(".asoundrc")));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("pcm.!default { type null }\n");
    }
    QTemporaryDir home;
    ScopedEnv homeEnv{"HOME", home.path().toUtf8()};
    ScopedEnv driver{"CANBERRA_DRIVER", "alsa"};
};

TEST_F(SoundTest, TheShippedPopIsASmallWaveFileBesideTheProgram) {
    const QString file = CanberraSoundPlayer::defaultSoundFile();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(QFileInfo(file).canonicalFilePath(),
              QFileInfo(QStringLiteral(VERTAVO_SHARE_DIR "/sounds/pop.wav")).canonicalFilePath());
    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
    EXPECT_LT(bytes.size(), 16 * 1024) << "a few KB";
}

TEST_F(SoundTest, PlaysOnTheNullDevice) {
    CanberraSoundPlayer player;
    EXPECT_TRUE(player.play());
    EXPECT_TRUE(player.play()) << "again, with the same context";
    player.playReminderSound();
}

// A player that goes while its sound still plays must leave nothing running in unloaded code:
// the app quits this way when a reminder has just played.
TEST_F(SoundTest, PlayersComeAndGoWhileTheirSoundsPlay) {
    for (int round = 0; round < 200; ++round) {
        CanberraSoundPlayer player;
        ASSERT_TRUE(player.play()) << "round " << round;
    }
    CanberraSoundPlayer last;
    EXPECT_TRUE(last.play()) << "still plays after many teardowns";
}

TEST_F(SoundTest, AMissingOrUnreadableSoundFailsSilently) {
    for (const QString& file :
         {home.filePath(QStringLiteral("missing.wav")), QString(), home.path()}) {
        SCOPED_TRACE(file.toStdString());
        CanberraSoundPlayer player(file);
        EXPECT_FALSE(player.play());
        player.playReminderSound();  // no crash, no exception, nothing to report
    }
    // Not a sound at all.
    const QString junk = home.filePath(QStringLiteral("junk.wav"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a wave file");
    file.close();
    CanberraSoundPlayer player(junk);
    EXPECT_FALSE(player.play());
}

}  // namespace
}  // namespace vertavo
