#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "store/local_store.h"

namespace vertavo {
namespace {

// A full 90-day record, so a save takes long enough to be caught in the middle.
LocalData record(double seconds) {
    LocalData data;
    data.calibration = Calibration(0.5 + seconds / 1e6, QStringLiteral("cam"), 1.7e9 + seconds);
    for (int i = 0; i < LocalData::maximumDays; ++i) {
        DailySummary day(QStringLiteral("2025-%1-%2")
                             .arg(1 + i / 28, 2, 10, QLatin1Char('0'))
                             .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        day.goodSeconds = seconds + i;
        day.slouchSeconds = seconds / 3 + i;
        day.nudges = i;
        data.days.push_back(day);
    }
    return data;
}

// How many times to kill; VERTAVO_CRASH_KILLS overrides the default for longer or shorter runs.
int killCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VERTAVO_CRASH_KILLS", &ok);
    return ok && count > 0 ? count : 1000;
}

// A child saves the old and the new record by turns until it is killed; whenever it dies, the
// file must hold one of them, whole.
TEST(LocalStoreCrash, KilledSavesLeaveTheOldOrTheNewRecord) {
    QTemporaryDir dir;
    const LocalStore store(dir.filePath(QStringLiteral("Orvanta/data.json")));
    const LocalData oldRecord = record(100);
    const LocalData newRecord = record(200);
    ASSERT_EQ(store.save(oldRecord), std::nullopt);

    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delayMicros(0, 10000);
    const int target = killCount();
    const auto began = std::chrono::steady_clock::now();
    int kills = 0;
    int sawNew = 0;
    int sawOld = 0;
    for (; kills < target; ++kills) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (bool flip = false;; flip = !flip) {
                (void)store.save(flip ? oldRecord : newRecord);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const LoadResult loaded = store.load();
        ASSERT_TRUE(loaded.ok()) << "after kill " << kills << ": " << loaded.error.toStdString();
        const bool isOld = *loaded.data == oldRecord;
        const bool isNew = *loaded.data == newRecord;
        ASSERT_TRUE(isOld || isNew) << "after kill " << kills;
        sawNew += isNew ? 1 : 0;
        sawOld += isOld ? 1 : 0;
    }
    // The children did get saves through, so the kills landed on live writing.
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(sawOld, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Where the file system offers unnamed temporary files, a killed save leaves nothing behind;
    // elsewhere each one may leave its named temporary file.
    const auto leftovers =
        QDir(dir.filePath(QStringLiteral("Orvanta"))).entryList(QDir::Files).size() - 1;
    std::printf("%lld temporary files left by killed saves\n", static_cast<long long>(leftovers));
    std::printf("%d kills in %.1f s, %d found the new record, %d the old\n", kills, seconds, sawNew,
                sawOld);
}

}  // namespace
}  // namespace vertavo
