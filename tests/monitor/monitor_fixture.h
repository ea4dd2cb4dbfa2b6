#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fakes.h"
#include "monitor/posture_monitor.h"
#include "store/local_store.h"

namespace vertavo::testing {

// A monitor over fakes and a temporary data folder. The test plays the camera queue: it calls
// the callbacks the monitor installed and then lets the queued hops run with flush().
class MonitorTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dataFile = dir.filePath(QStringLiteral("Orvanta/data.json"));
    }

    void TearDown() override {
        monitor.reset();
        flush();
    }

    MonitorDependencies dependencies() { return dependenciesOn(*this, dataFile); }

    PostureMonitor& make() {
        monitor = std::make_unique<PostureMonitor>(dependencies());
        flush();
        return *monitor;
    }

    // Runs the queued hops, also those queued by a hop (an answer that asks again).
    static void flush() { flushHops(); }

    void seed(const LocalData& data) const {
        ASSERT_EQ(LocalStore(dataFile).save(data), std::nullopt);
    }
    [[nodiscard]] LocalData stored() const {
        LoadResult result = LocalStore(dataFile).load();
        EXPECT_TRUE(result.ok()) << result.error.toStdString();
        return result.data.value_or(LocalData{});
    }

    // A record with a calibration of `camera` and the welcome flow done.
    static LocalData calibratedData(double baseline = 1.0, const QString& cameraId = "cam-1") {
        LocalData data;
        data.onboardingComplete = true;
        data.calibration = Calibration(baseline, cameraId, 700'000'000.0);
        return data;
    }

    // The camera reports a successful start for the current run.
    void reportStarted(const std::string& id = "cam-1") {
        camera.onStatus(std::nullopt, id, camera.generation());
        flush();
    }
    void reportError(const std::string& text) {
        camera.onStatus(text, std::nullopt, camera.generation());
        flush();
    }
    // One analysed frame `advance` seconds after the previous one.
    void sample(std::optional<double> ratio, double advance = 0.5,
                const std::string& hint = "Sit upright.") {
        clock.advance(advance);
        camera.onSample(PoseMeasurement{ratio, hint}, camera.generation());
        flush();
    }
    void post(SystemEvent event) {
        events.post(event);
        flush();
    }

    // Calibrated for cam-1 with baseline 1.0, monitoring on and the camera running.
    PostureMonitor& running() {
        seed(calibratedData());
        make();
        monitor->start();
        reportStarted();
        EXPECT_TRUE(monitor->canCalibrate());
        return *monitor;
    }

    [[nodiscard]] double goodSecondsToday() const { return monitor->today().goodSeconds; }
    [[nodiscard]] double slouchSecondsToday() const { return monitor->today().slouchSeconds; }

    QTemporaryDir dir;
    QString dataFile;
    FakeClock clock;
    FakeScheduler scheduler;
    FakeCameraControl camera;
    FakeCameraAccess access;
    FakeDeviceProvider devices;
    FakeIdleTime idle;
    FakeSystemEvents events;
    std::vector<std::string> log;
    FakeNotifier notifier{&log};
    FakeLoginItem login;
    FakeSoundPlayer sound{&log};
    FakeSettingsPanes panes;
    std::unique_ptr<PostureMonitor> monitor;
};

}  // namespace vertavo::testing
