#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"

namespace vertavo::testing {
namespace {

namespace reason = pause_reason;
using Call = FakeCameraControl::Call;

using MonitorLoop = MonitorTest;

constexpr const char* staleText = "The camera stopped sending frames. Reconnect it and try again.";

TEST_F(MonitorLoop, ReadingsPublishStateHintAndVisibility) {
    PostureMonitor& m = running();
    sample(1.0, 0.5, "Looks good.");
    EXPECT_EQ(m.state(), DetectionState::good);
    EXPECT_TRUE(m.poseVisible());
    EXPECT_EQ(m.detectionHint(), "Looks good.");

    sample(std::nullopt, 0.5, "Move into the frame.");
    EXPECT_EQ(m.state(), DetectionState::noPerson);
    EXPECT_FALSE(m.poseVisible());
    EXPECT_EQ(m.statusDetail(), "Move into the frame.");
}

TEST_F(MonitorLoop, HistoryCreditsTheGapCappedAtOneAndAHalfIntervals) {
    running();
    sample(1.0);  // first counted reading: 0 s
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 0);
    ASSERT_EQ(monitor->days().size(), 1u);
    sample(1.0, 0.25);
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 0.25);
    sample(1.0, 20);  // a 20 s gap at interval 0.5 credits 0.75 s
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 1.0);

    // A reading without a person breaks the run; the next counted one credits 0 s.
    sample(std::nullopt);
    sample(1.0);
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 1.0);
    sample(1.0);
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 1.5);

    // Slouching time goes to its own total.
    sample(0.5);
    sample(0.5);
    EXPECT_EQ(monitor->state(), DetectionState::slouching);
    EXPECT_DOUBLE_EQ(slouchSecondsToday(), 0.5);
    EXPECT_EQ(monitor->today().nudges, 1);
}

TEST_F(MonitorLoop, CalibrationReadingsCreditNothingAndTheNewBaselineIsSaved) {
    PostureMonitor& m = make();
    m.start();
    reportStarted("cam-7");
    m.beginCalibration();
    for (int i = 0; i < 19; ++i) {
        sample(0.8);
    }
    EXPECT_EQ(m.state(), DetectionState::calibrating);
    EXPECT_DOUBLE_EQ(m.calibrationProgress(), 0.95);
    EXPECT_FALSE(m.isCalibrated());
    EXPECT_EQ(m.statusTitle(), "Learning your posture");

    const WallTime completedAt = clock.now() + 0.5;
    sample(0.8);
    EXPECT_EQ(m.state(), DetectionState::good);
    EXPECT_DOUBLE_EQ(m.calibrationProgress(), 1.0);
    EXPECT_TRUE(m.isCalibrated());
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 0.5);
    EXPECT_TRUE(m.days().empty());  // the completing reading credits nothing
    const LocalData saved = stored();
    ASSERT_TRUE(saved.calibration.has_value());
    EXPECT_EQ(*saved.calibration, Calibration(0.8, "cam-7", completedAt));
    EXPECT_EQ(saved.calibration->metricVersion, 3);

    sample(0.8);  // the first reading afterwards starts a new run
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 0);
}

TEST_F(MonitorLoop, EndingACalibrationRestoresTheNormalCadence) {
    LocalData data = calibratedData();
    data.settings.sampleInterval = 4;
    seed(data);
    PostureMonitor& m = make();
    m.start();
    EXPECT_EQ(camera.last(Call::start)->interval, 4);
    reportStarted();
    m.beginCalibration();
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 0.5);
    // An unsteady calibration fails on its 20th reading.
    for (int i = 0; i < 20; ++i) {
        sample(i % 2 == 0 ? 0.5 : 1.0);
    }
    EXPECT_EQ(m.state(), DetectionState::calibrationFailed);
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 4);
    EXPECT_EQ(m.statusSymbol(), "viewfinder");

    // Cancelling a calibration returns to the normal cadence as well.
    m.beginCalibration();
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 0.5);
    m.cancelCalibration();
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 4);
}

// The camera hears that a calibration runs as it begins and that it ended however it ends;
// settings changes, before, during and after, leave the word alone.
TEST_F(MonitorLoop, TheCameraHearsWhenACalibrationBeginsAndEveryWayItEnds) {
    struct Case {
        const char* name;
        std::function<void(MonitorLoop&)> end;
    };
    const std::vector<Case> cases = {
        {"cancelled", [](MonitorLoop& t) { t.monitor->cancelCalibration(); }},
        {"completed",
         [](MonitorLoop& t) {
             for (int i = 0; i < 19; ++i) {
                 t.sample(1.0);
             }
         }},
        {"failed",
         [](MonitorLoop& t) {
             for (int i = 0; i < 19; ++i) {
                 t.sample(i % 2 == 0 ? 0.5 : 1.0);
             }
         }},
        {"expired",
         [](MonitorLoop& t) {
             for (int i = 0; i < 89; ++i) {
                 t.sample(std::nullopt);  // 45 s since it began
             }
             t.monitor->tick();
         }},
        {"monitoring switched off", [](MonitorLoop& t) { t.monitor->stop(); }},
        {"paused", [](MonitorLoop& t) { t.monitor->toggleManualPause(); }},
        {"monitoring started again", [](MonitorLoop& t) { t.monitor->start(); }},
        {"a camera failure", [](MonitorLoop& t) { t.reportError("The camera failed."); }},
        {"stale frames",
         [](MonitorLoop& t) {
             t.clock.advance(PostureMonitor::staleFrameMinimum + 1);
             t.monitor->tick();
         }},
        {"another camera", [](MonitorLoop& t) { t.reportStarted("cam-2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.calls.clear();
        PostureMonitor& m = running();
        m.setSettings(m.settings());
        EXPECT_TRUE(camera.calibratingHints().empty());

        m.beginCalibration();
        EXPECT_EQ(camera.calibratingHints(), std::vector<bool>{true});
        sample(1.0);
        PostureSettings slower = m.settings();
        slower.sampleInterval = 4;
        m.setSettings(slower);
        EXPECT_EQ(camera.last(Call::setInterval)->interval, 0.5);
        EXPECT_EQ(camera.calibratingHints(), std::vector<bool>{true});
        ASSERT_EQ(m.state(), DetectionState::calibrating);

        c.end(*this);
        EXPECT_NE(m.state(), DetectionState::calibrating);
        EXPECT_EQ(camera.calibratingHints(), (std::vector<bool>{true, false}));
        m.setSettings(m.settings());
        EXPECT_EQ(camera.calibratingHints(), (std::vector<bool>{true, false}));
        monitor.reset();
    }
}

TEST_F(MonitorLoop, ABaselineWithoutAKnownCameraIsUsedButNotStored) {
    PostureMonitor& m = make();
    m.start();
    camera.onStatus(std::nullopt, std::nullopt, camera.generation());
    flush();
    m.beginCalibration();
    for (int i = 0; i < 20; ++i) {
        sample(0.8);
    }
    EXPECT_EQ(m.state(), DetectionState::good);
    EXPECT_FALSE(m.isCalibrated());
    EXPECT_FALSE(stored().calibration.has_value());
}

TEST_F(MonitorLoop, ReadingsWhilePausedOrStoppedAreDropped) {
    PostureMonitor& m = running();
    m.toggleManualPause();
    // Even with the generation the pause run carries, a paused monitor takes no reading.
    sample(1.0);
    EXPECT_FALSE(m.poseVisible());
    m.stop();
    sample(1.0);
    EXPECT_FALSE(m.poseVisible());
    EXPECT_TRUE(m.days().empty());
}

TEST_F(MonitorLoop, CalibrationTimesOutOnTheTickWithoutUsableReadings) {
    // An interval other than the calibration cadence shows the return to normal pacing.
    LocalData data = calibratedData();
    data.settings.sampleInterval = 2;
    seed(data);
    PostureMonitor& m = make();
    m.start();
    reportStarted();
    m.beginCalibration();
    sample(1.0);
    for (int i = 0; i < 88; ++i) {
        sample(std::nullopt);  // frames keep coming, but without a face
    }
    m.tick();  // 44.5 s
    EXPECT_EQ(m.state(), DetectionState::calibrating);
    EXPECT_DOUBLE_EQ(m.calibrationProgress(), 0.05);
    clock.advance(0.5);  // 45 s since the calibration began
    m.tick();
    EXPECT_EQ(m.state(), DetectionState::calibrationFailed);
    EXPECT_EQ(m.calibrationProgress(), 0);
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 2);
    EXPECT_EQ(m.statusTitle(), "Let's try calibration again");
}

TEST_F(MonitorLoop, StaleFrameLimitCountsFromStartedAtThenFromTheLastFrame) {
    struct Case {
        double interval;
        double limit;
    };
    for (const Case c : {Case{0.5, 15}, Case{10, 30}}) {
        LocalData data = calibratedData();
        data.settings.sampleInterval = c.interval;
        seed(data);
        PostureMonitor& m = make();
        m.start();
        reportStarted();
        // No frame yet: the limit counts from the start.
        clock.advance(c.limit);
        m.tick();
        EXPECT_EQ(m.cameraError(), std::nullopt) << c.interval;
        sample(1.0, 0);
        clock.advance(c.limit);
        m.tick();
        EXPECT_EQ(m.cameraError(), std::nullopt) << c.interval;
        clock.advance(0.01);
        m.tick();
        EXPECT_EQ(m.cameraError(), staleText) << c.interval;
        EXPECT_FALSE(m.isRunning());
        EXPECT_EQ(camera.calls.back().kind, Call::stop);
        monitor.reset();
    }
    // Never a frame at all.
    seed(calibratedData());
    PostureMonitor& m = make();
    m.start();
    clock.advance(15.01);
    m.tick();
    EXPECT_EQ(m.cameraError(), staleText);
}

TEST_F(MonitorLoop, ACameraUnpluggedWhileBusyElsewhereEndsTheBusyPause) {
    PostureMonitor& m = running();
    devices.device->inUse = true;
    m.tick();
    ASSERT_EQ(m.pauseReasons(), std::set<QString>{reason::cameraBusy});
    devices.device = nullptr;  // no video device at all: not busy
    m.tick();
    EXPECT_TRUE(m.pauseReasons().empty());
    EXPECT_TRUE(m.isRunning());
}

// The camera stepped aside for another application (no frames, no error): the tick pauses,
// and however long the call lasts the silent camera is no failure; it resumes afterwards.
TEST_F(MonitorLoop, ACameraYieldedToAnotherAppPausesWithoutAnErrorUntilItIsFree) {
    PostureMonitor& m = running();
    sample(1.0);
    devices.device->inUse = true;
    m.tick();
    ASSERT_EQ(m.pauseReasons(), std::set<QString>{reason::cameraBusy});
    EXPECT_FALSE(m.isRunning());
    for (int second = 0; second < 60; ++second) {
        clock.advance(1.0);
        m.tick();
    }
    EXPECT_EQ(m.cameraError(), std::nullopt);
    EXPECT_EQ(m.pauseReasons(), std::set<QString>{reason::cameraBusy});
    devices.device->inUse = false;
    m.tick();
    EXPECT_TRUE(m.pauseReasons().empty());
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(camera.calls.back().kind, Call::start);
    EXPECT_EQ(m.cameraError(), std::nullopt);
}

// The camera's silence is measured on the uptime: a wall clock set forward by a time sync is
// no silent camera, and one set back hides no silent camera.
TEST_F(MonitorLoop, WallClockJumpsNeitherFakeNorHideStaleFrames) {
    PostureMonitor& m = running();
    sample(1.0);
    clock.setWall(clock.now() + 24 * 3600.0);
    m.tick();
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(m.cameraError(), std::nullopt);

    sample(1.0);
    clock.setWall(clock.now() - 2 * 3600.0);
    clock.advance(15.5);  // no frame for 15.5 s
    m.tick();
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(m.cameraError(), staleText);
}

TEST_F(MonitorLoop, TickDoesNothingWhileMonitoringIsOff) {
    PostureMonitor& m = running();
    m.stop();
    clock.advance(1000);
    idle.idle = 1000;
    devices.device->inUse = true;
    const auto calls = camera.calls.size();
    m.tick();
    EXPECT_TRUE(m.pauseReasons().empty());
    EXPECT_EQ(camera.calls.size(), calls);
}

TEST_F(MonitorLoop, IdlePauseNeedsEveryConditionOfTheTick) {
    struct Case {
        const char* name;
        std::function<void(MonitorLoop&)> arrange;
        bool paused;
        bool asks;  // whether the tick asks the desktop for the idle time at all
    };
    const std::vector<Case> cases = {
        {"all conditions hold", [](MonitorLoop&) {}, true, true},
        {"calibrating", [](MonitorLoop& t) { t.monitor->beginCalibration(); }, false, false},
        {"idle pause switched off",
         [](MonitorLoop& t) {
             PostureSettings s = t.monitor->settings();
             s.idlePauseEnabled = false;
             t.monitor->setSettings(s);
         },
         false, false},
        {"a recent interaction",
         [](MonitorLoop& t) {
             t.clock.advance(299);
             t.monitor->recordInteraction();
             t.clock.advance(-299);
         },
         false, true},
    };
    for (const Case& c : cases) {
        PostureMonitor& m = running();
        c.arrange(*this);
        clock.advance(400);
        idle.idle = 400;
        // Keep the camera fresh so only the idle rule is in play.
        if (m.state() != DetectionState::calibrating) {
            sample(1.0, 0);
        }
        const int asked = idle.asked;
        m.tick();
        EXPECT_EQ(m.pauseReasons().contains(reason::away), c.paused) << c.name;
        // A tick where the idle time cannot matter does not ask the desktop for it.
        EXPECT_EQ(idle.asked - asked, c.asks ? 1 : 0) << c.name;
        if (c.paused) {
            idle.idle = 10;  // input again: removed on the next tick
            m.tick();
            EXPECT_FALSE(m.pauseReasons().contains(reason::away)) << c.name;
        }
        idle.idle = 0;
        monitor.reset();
    }
}

// Each missing condition alone keeps the idle pause off, whatever the idle time.
TEST_F(MonitorLoop, IdlePauseWaitsForOnboardingCalibrationAndThePermission) {
    struct Case {
        const char* name;
        bool onboarded;
        bool calibrated;
        CameraAuthorization access;
    };
    const Case cases[] = {
        {"welcome flow not finished", false, true, CameraAuthorization::authorized},
        {"not calibrated", true, false, CameraAuthorization::authorized},
        {"camera permission request outstanding", true, true, CameraAuthorization::notDetermined},
    };
    for (const Case& c : cases) {
        LocalData data = calibratedData();
        data.onboardingComplete = c.onboarded;
        if (!c.calibrated) {
            data.calibration.reset();
        }
        seed(data);
        access.status = c.access;
        PostureMonitor& m = make();
        m.start();
        if (!m.permissionPending()) {
            reportStarted();
        }
        clock.advance(400);
        idle.idle = 400;
        if (m.isRunning()) {
            sample(1.0, 0);
        }
        const int asked = idle.asked;
        m.tick();
        EXPECT_FALSE(m.pauseReasons().contains(reason::away)) << c.name;
        EXPECT_EQ(idle.asked, asked) << c.name;
        idle.idle = 0;
        monitor.reset();
    }
}

TEST_F(MonitorLoop, ThrottledSaveEveryFifteenSecondsOfReadings) {
    running();
    sample(1.0);  // the save at start() is recent
    const LocalData afterFirst = stored();
    for (int i = 0; i < 20; ++i) {
        sample(1.0);  // 10 s more
    }
    EXPECT_EQ(stored(), afterFirst);
    for (int i = 0; i < 9; ++i) {
        sample(1.0);  // the last one 15 s after the save made by start()
    }
    EXPECT_NE(stored(), afterFirst);
    EXPECT_EQ(stored().days, monitor->days());
}

TEST_F(MonitorLoop, AWallClockSetBackDoesNotHoldOffTheThrottledSave) {
    PostureMonitor& m = running();
    sample(1.0);
    sample(1.0);
    ASSERT_NE(stored(), m.data());  // within the throttle: not written yet
    // A time sync moves the wall clock back an hour while readings go on.
    clock.setWall(clock.now() - 3600);
    sample(1.0);
    EXPECT_EQ(stored(), m.data());
    // From the new time on, saving is throttled again.
    sample(1.0);
    EXPECT_NE(stored(), m.data());
}

// Where the ticks of `seconds` ran: on the monitor's own wait, or along with a reading.
struct TickRuns {
    int byWait = 0;
    int byReading = 0;
    bool operator==(const TickRuns&) const = default;
};

// Moves the clock and the scheduler together in 10 ms steps, with a good reading every
// `readingEvery` seconds (0: none), and counts the ticks by the idle time each one asks for.
TickRuns passTime(MonitorLoop& t, double seconds, double readingEvery) {
    TickRuns runs;
    const int steps = static_cast<int>(std::lround(seconds * 100));
    const int readingSteps = static_cast<int>(std::lround(readingEvery * 100));
    for (int i = 1; i <= steps; ++i) {
        t.clock.advance(0.01);
        int before = t.idle.asked;
        t.scheduler.advance(0.01);
        MonitorLoop::flush();
        runs.byWait += t.idle.asked - before;
        if (readingSteps > 0 && i % readingSteps == 0) {
            before = t.idle.asked;
            t.camera.onSample(PoseMeasurement{1.0, "Sit upright."}, t.camera.generation());
            MonitorLoop::flush();
            runs.byReading += t.idle.asked - before;
        }
    }
    return runs;
}

TEST_F(MonitorLoop, TheTickRidesOnReadingsThatComeAtLeastOnceASecond) {
    struct Case {
        const char* name;
        double interval;
        double readingEvery;
        std::function<void(PostureMonitor&)> arrange;
        TickRuns expected;  // over 10 s from the start
    };
    // The first tick is set when monitoring starts, before the camera runs, so it is the wait's.
    // From then on a reading within half a reading of the due time runs the tick.
    const std::vector<Case> cases = {
        {"readings every 0.5 s", 0.5, 0.5, [](PostureMonitor&) {}, {1, 9}},
        {"readings every 1 s", 1, 1, [](PostureMonitor&) {}, {1, 9}},
        // Readings further apart than the tick's period cannot carry it.
        {"readings every 2 s", 2, 2, [](PostureMonitor&) {}, {10, 0}},
        // A silent camera: after the first, each tick waits out the slack, a period apart.
        {"no readings with the camera on", 0.5, 0, [](PostureMonitor&) {}, {9, 0}},
        {"paused by the user", 0.5, 0, [](PostureMonitor& m) { m.toggleManualPause(); }, {10, 0}},
        {"monitoring off", 0.5, 0.5, [](PostureMonitor& m) { m.stop(); }, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalData data = calibratedData();
        data.settings.sampleInterval = c.interval;
        seed(data);
        make();
        monitor->start();
        reportStarted();
        ASSERT_TRUE(monitor->isRunning());
        c.arrange(*monitor);
        idle.asked = 0;
        EXPECT_EQ(passTime(*this, 10, c.readingEvery), c.expected);
        // Nothing is left to wake the program while monitoring is off.
        monitor->stop();
        EXPECT_EQ(scheduler.pending(), 0u);
        monitor.reset();
        flush();
    }
}

TEST_F(MonitorLoop, ATickCarriedByAReadingKeepsTheTicksRules) {
    PostureMonitor& m = running();
    passTime(*this, 3.5, 0.5);  // ticks at 1 s (the wait's), 2 s and 3 s
    devices.device->inUse = true;
    passTime(*this, 0.49, 0);  // the tick due at 4 s waits for the reading
    EXPECT_TRUE(m.pauseReasons().empty());
    passTime(*this, 0.01, 0.01);  // the reading at 4 s, which runs it
    EXPECT_EQ(m.pauseReasons(), std::set<QString>{reason::cameraBusy});
}

}  // namespace
}  // namespace vertavo::testing
