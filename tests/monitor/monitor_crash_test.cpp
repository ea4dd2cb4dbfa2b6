// The real monitor, saving as it handles readings, killed at random moments in a child process.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fakes.h"
#include "monitor/posture_monitor.h"
#include "monitor/simulated_week.h"
#include "store/local_store.h"

namespace vertavo::testing {
namespace {

// How many times to kill; VERTAVO_CRASH_KILLS overrides the default. Each kill costs a fork of
// the whole test process and a monitor's start, so the default is lower than the store's.
int killCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VERTAVO_CRASH_KILLS", &ok);
    return ok && count > 0 ? count : 300;
}

// What the monitor starts from: calibrated, monitoring on, so launching and starting write it
// back unchanged.
LocalData seedRecord() {
    LocalData data;
    data.onboardingComplete = true;
    data.monitoringEnabled = true;
    data.calibration = Calibration(1.0, QStringLiteral("cam-1"), 700'000'000.0);
    return data;
}

// A monitor on a data file whose every reading comes 15 s after the last, so every reading saves.
// The same steps give the same records, in this process or in a child.
class SavingMonitor {
  public:
    explicit SavingMonitor(const QString& dataFile) {
        monitor = std::make_unique<PostureMonitor>(dependenciesOn(*this, dataFile));
        flushHops();
        monitor->start();
        camera.onStatus(std::nullopt, std::string("cam-1"), camera.generation());
        flushHops();
    }

    // Readings alternate upright and slouched spells, so totals, reminders and days all move.
    void step(int index) {
        clock.advance(PostureMonitor::saveThrottle);
        const bool slouched = (index / 8) % 2 == 1;
        camera.onSample(PoseMeasurement{slouched ? 0.7 : 1.0, "Sit upright."}, camera.generation());
        flushHops();
    }

    FakeClock clock;
    FakeScheduler scheduler;
    FakeCameraControl camera;
    FakeCameraAccess access;
    FakeDeviceProvider devices;
    FakeIdleTime idle;
    FakeSystemEvents events;
    FakeNotifier notifier;
    FakeLoginItem login;
    FakeSoundPlayer sound;
    FakeSettingsPanes panes;
    std::unique_ptr<PostureMonitor> monitor;
};

// A child runs the monitor and reports each finished reading through a pipe; after the kill the
// file must hold the record of the last reported reading (old) or of the next one (new), whole.
TEST(MonitorCrash, KilledMidSaveTheFileHoldsTheOldOrTheNewRecord) {
    constexpr int referenceSteps = 400;
    // The records the steps save, from a run in this process on a scratch file.
    std::vector<LocalData> records;
    {
        const std::unique_ptr<QTemporaryDir> scratch = makeScratchFolder();
        const QString file = scratch->filePath(QStringLiteral("Orvanta/data.json"));
        ASSERT_EQ(LocalStore(file).save(seedRecord()), std::nullopt);
        SavingMonitor reference(file);
        records.push_back(reference.monitor->data());
        for (int i = 1; i <= referenceSteps; ++i) {
            reference.step(i);
            records.push_back(reference.monitor->data());
        }
        ASSERT_EQ(records.front(), seedRecord());
        ASSERT_NE(records[1], records[2]);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Orvanta/data.json"));
    const LocalStore store(file);
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> delayMicros(0, 20000);
    const int target = killCount();
    const auto began = std::chrono::steady_clock::now();
    int sawOld = 0;
    int sawNew = 0;
    int furthest = 0;
    for (int kill = 0; kill < target; ++kill) {
        ASSERT_EQ(store.save(seedRecord()), std::nullopt);
        int pipeEnds[2];
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            SavingMonitor saving(file);
            for (std::int32_t i = 1;; ++i) {
                if (i > referenceSteps) {
                    pause();
                }
                saving.step(i);
                (void)!write(pipeEnds[1], &i, sizeof i);
            }
        }
        close(pipeEnds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        std::int32_t reported = 0;
        for (std::int32_t index = 0; read(pipeEnds[0], &index, sizeof index) == sizeof index;) {
            reported = index;
        }
        close(pipeEnds[0]);
        ASSERT_LT(reported, referenceSteps) << "the child ran past the reference records";
        furthest = std::max(furthest, reported);

        const LoadResult loaded = store.load();
        ASSERT_TRUE(loaded.ok()) << "after kill " << kill << ": " << loaded.error.toStdString();
        const bool isOld = *loaded.data == records[reported];
        const bool isNew = *loaded.data == records[reported + 1];
        ASSERT_TRUE(isOld || isNew) << "after kill " << kill << " at reading " << reported;
        sawOld += isOld ? 1 : 0;
        sawNew += isNew ? 1 : 0;
    }
    // Kills landed both between saves and inside them, after the monitor had saved readings.
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(furthest, 1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "%d kills of the monitor in %.1f s, %d found the old record, %d the new one (being "
        "saved or saved but not yet reported); up to reading %d\n",
        target, seconds, sawOld, sawNew, furthest);
}

}  // namespace
}  // namespace vertavo::testing
