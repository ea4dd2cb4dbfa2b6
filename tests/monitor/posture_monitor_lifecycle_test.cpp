/*
 * Drives a PostureMonitor over fake devices and a clock set by hand, and checks how it moves
 * between off, starting, running, paused and failed. A test builds the monitor with make(), or
 * with running() when it needs one whose camera is already on, then feeds it system events,
 * permission answers, ticks and camera reports. Camera reports carry a generation number that goes
 * up with a start and with a stop, which is how the monitor tells a late report from a current
 * one. Reports and permission answers are queued, so their effect shows only after flush(). Stored
 * data has to be seeded before construction, because the monitor reads it there, and stored()
 * shows what was saved.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"

namespace vertavo::testing {
namespace {

namespace reason = pause_reason;
using Call = FakeCameraControl::Call;

using MonitorLifecycle = MonitorTest;

// Nothing is seeded, so these are the values a first launch shows.
TEST_F(MonitorLifecycle, ConstructionPublishesDefaultsAndLeavesTheCameraOff) {
    PostureMonitor& m = make();
    EXPECT_EQ(m.state(), DetectionState::needsCalibration);
    EXPECT_TRUE(m.pauseReasons().empty());
    EXPECT_FALSE(m.isRunning());
    EXPECT_FALSE(m.cameraReady());
    EXPECT_FALSE(m.permissionPending());
    EXPECT_FALSE(m.poseVisible());
    EXPECT_EQ(m.detectionHint(), "Keep your head and both shoulders in view.");
    EXPECT_FALSE(m.cameraDenied());
    EXPECT_EQ(m.cameraError(), std::nullopt);
    EXPECT_EQ(m.calibrationProgress(), 0);
    EXPECT_TRUE(m.days().empty());
    EXPECT_EQ(m.storageError(), std::nullopt);
    EXPECT_FALSE(m.onboardingComplete());
    EXPECT_FALSE(m.isCalibrated());
    EXPECT_FALSE(m.loginEnabled());
    EXPECT_EQ(m.loginError(), std::nullopt);
    EXPECT_EQ(m.settings(), PostureSettings{});
    // The notifier answered during construction; the hop has run.
    EXPECT_EQ(m.notificationStatus(), "Allowed");
    // Asks for a start call only, not for an empty call list: construction already sends the
    // camera its sampling interval, as the stored-settings test below checks.
    EXPECT_EQ(camera.last(Call::start), std::nullopt);
    // This one registration has to be given back: the shutdown and destruction tests expect the
    // list to be empty again.
    EXPECT_EQ(events.observers.size(), 1u);
    // With monitoring off the tick has nothing to do, so nothing waits to wake the program.
    EXPECT_EQ(scheduler.pending(), 0u);
    // The record is written once at every launch.
    EXPECT_TRUE(QFileInfo::exists(dataFile));
    EXPECT_EQ(m.statusTitle(), "Ready when you are");
}

TEST_F(MonitorLifecycle, NotificationStatusIsNotRequestedUntilTheAnswerArrives) {
    // Built directly, because a monitor from make() already shows "Allowed" and the state before
    // the answer would be missed.
    monitor = std::make_unique<PostureMonitor>(dependencies());
    EXPECT_EQ(monitor->notificationStatus(), "Not requested");
    flush();
    EXPECT_EQ(monitor->notificationStatus(), "Allowed");
}

TEST_F(MonitorLifecycle, ConstructionValidatesStoredSettingsAndKeepsTheDaysAndFlags) {
    LocalData data;
    // Both values lie below what the monitor accepts and are raised at construction: 0.1 becomes
    // 0.5 and the cool-down of 1 becomes 5. The seeded day and the onboarding flag must come
    // through unchanged.
    data.settings.sampleInterval = 0.1;
    data.settings.nudgeCooldown = 1;
    data.onboardingComplete = true;
    data.days = {DailySummary("2024-01-02")};
    seed(data);
    login.current = LoginItemStatus::enabled;

    PostureMonitor& m = make();
    EXPECT_EQ(m.settings().sampleInterval, 0.5);
    EXPECT_EQ(m.settings().nudgeCooldown, 5);
    EXPECT_TRUE(m.onboardingComplete());
    EXPECT_EQ(m.days(), data.days);
    EXPECT_TRUE(m.loginEnabled());
    // The corrected interval has to reach the file and the camera as well as settings(); otherwise
    // the camera would run at a rate the settings do not show.
    EXPECT_EQ(stored().settings.sampleInterval, 0.5);
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 0.5);
}

// A camera that is absent (none, or one unplugged) keeps the calibration: only a different
// camera that is there, or an old metric, drops it.
TEST_F(MonitorLifecycle, StoredCalibrationIsKeptUnlessAnotherCameraOrMetricIsCurrent) {
    // The last two differ in what the provider returns: an unplugged camera is still an object
    // with an id but is not connected, while none is a null pointer.
    enum class Device { plugged, unplugged, none };
    // The two results are separate: kept says the record still holds the calibration, calibrated
    // says the monitor can use it. The last row has them apart, since a baseline of 0.02 stays in
    // the record but leaves the monitor uncalibrated.
    struct Case {
        const char* name;
        int metricVersion;
        QString cameraId;
        Device device;
        double baseline;
        bool kept;
        bool calibrated;
    };
    // Rows differ from "matching" in as little as possible. A calibration for cam-2 is dropped
    // while cam-1 is plugged in, yet kept when cam-1 is unplugged. An old metric version is
    // dropped even with no camera to compare against.
    const Case cases[] = {
        {"matching", 3, "cam-1", Device::plugged, 1.0, true, true},
        {"old metric", 1, "cam-1", Device::plugged, 1.0, false, false},
        // Measured on the whole frame, before the face was tracked on a crop.
        {"whole-frame measurement", 2, "cam-1", Device::plugged, 1.0, false, false},
        {"other camera", 3, "cam-2", Device::plugged, 1.0, false, false},
        {"no camera", 3, "cam-1", Device::none, 1.0, true, true},
        {"other camera unplugged", 3, "cam-2", Device::unplugged, 1.0, true, true},
        {"no camera, old metric", 1, "cam-1", Device::none, 1.0, false, false},
        {"baseline the engine refuses", 3, "cam-1", Device::plugged, 0.02, true, false},
    };
    for (const Case& c : cases) {
        LocalData data = calibratedData(c.baseline, c.cameraId);
        data.calibration->metricVersion = c.metricVersion;
        seed(data);
        // The device present is cam-1 in each row that has one, so the row's cameraId alone
        // decides whether the calibration belongs to it.
        devices.device =
            c.device == Device::none ? nullptr : std::make_shared<FakeCaptureDevice>("cam-1");
        if (devices.device) {
            // Must be set before make(): the decision to keep or drop is taken during
            // construction, and no start() follows.
            devices.device->connected = c.device == Device::plugged;
        }
        PostureMonitor& m = make();
        EXPECT_EQ(m.data().calibration.has_value(), c.kept) << c.name;
        EXPECT_EQ(m.isCalibrated(), c.calibrated) << c.name;
        monitor.reset();
    }
}

TEST_F(MonitorLifecycle, AFileFromTheWholeFrameMeasurementKeepsEverythingButTheCalibration) {
    // As an earlier build wrote it: its baseline came from boxes a few per cent apart.
    QDir().mkpath(QFileInfo(dataFile).path());
    // QFile does not create missing folders, so the path is made first. The text is written by
    // hand so that the test reads a fixed file rather than whatever the current code would save.
    QFile file(dataFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Version 2 is what costs this file its calibration, as in the table above. The settings hold
    // one key only, so loading has to cope with the others being absent.
    file.write(R"({"settings":{"sampleInterval":1.5},"onboardingComplete":true,
        "monitoringEnabled":false,
        "calibration":{"baseline":0.7,"cameraID":"cam-1","date":700000000,"metricVersion":2},
        "days":[{"id":"2024-01-02","goodSeconds":600,"slouchSeconds":60,"nudges":2}]})");
    // Closing flushes the buffered text; the monitor built next would otherwise find an incomplete
    // file.
    file.close();

    PostureMonitor& m = make();
    EXPECT_FALSE(m.isCalibrated());
    EXPECT_EQ(m.state(), DetectionState::needsCalibration);
    ASSERT_EQ(m.days().size(), 1U);
    EXPECT_EQ(m.days()[0].id, "2024-01-02");
    EXPECT_EQ(m.days()[0].goodSeconds, 600);
    EXPECT_EQ(m.days()[0].nudges, 2);
    EXPECT_EQ(m.settings().sampleInterval, 1.5);
    EXPECT_FALSE(m.data().calibration);
    // The start-up save keeps the history and the flags.
    const LocalData saved = stored();
    EXPECT_EQ(saved.days, m.days());
    EXPECT_TRUE(saved.onboardingComplete);

    // Once started, the user is asked to calibrate again.
    m.start();
    // Needed before the title is checked: until the camera reports, the title is "Starting your
    // camera".
    reportStarted();
    EXPECT_EQ(m.statusTitle(), "Find your upright position");
}

// isRunning() turns true as soon as the camera is asked to start; cameraReady() waits for the
// camera's own report. The wish to monitor is saved at start(), without waiting for that report.
TEST_F(MonitorLifecycle, StartWithAccessRunsTheCameraAndRemembersTheWish) {
    PostureMonitor& m = make();
    m.start();
    EXPECT_TRUE(m.isRunning());
    EXPECT_FALSE(m.cameraReady());
    EXPECT_EQ(m.statusTitle(), "Starting your camera");
    // Kept so that the later stop can be compared with the generation of this start.
    const Call started = *camera.last(Call::start);
    EXPECT_EQ(started.interval, 0.5);
    EXPECT_TRUE(stored().monitoringEnabled);

    reportStarted();
    EXPECT_TRUE(m.cameraReady());
    EXPECT_TRUE(m.canCalibrate());
    EXPECT_EQ(m.statusTitle(), "Find your upright position");

    m.stop();
    EXPECT_FALSE(m.isRunning());
    EXPECT_FALSE(m.cameraReady());
    // The stop carries a new generation, so whatever the ended run still sends no longer matches.
    EXPECT_EQ(camera.last(Call::stop)->generation, started.generation + 1);
    // Stopping by hand withdraws the stored wish; shutdown(), tested further down, leaves it in
    // place.
    EXPECT_FALSE(stored().monitoringEnabled);
}

TEST_F(MonitorLifecycle, ReportsOfAnEarlierRunChangeNothing) {
    PostureMonitor& m = make();
    m.start();
    const std::int64_t first = camera.generation();
    m.start();  // restarts the run
    ASSERT_GT(camera.generation(), first);

    // One report of each kind, all with the first run's number. If the check were missing, they
    // would in turn mark the camera ready, show a pose with the hint "late" and raise an error.
    camera.onStatus(std::nullopt, "cam-1", first);
    camera.onSample(PoseMeasurement{0.8, "late"}, first);
    camera.onStatus(std::string("late failure"), std::nullopt, first);
    flush();
    EXPECT_FALSE(m.cameraReady());
    EXPECT_FALSE(m.poseVisible());
    EXPECT_EQ(m.detectionHint(), "Keep your head and both shoulders in view.");
    EXPECT_EQ(m.cameraError(), std::nullopt);

    // A late success after stop() is ignored as well.
    const std::int64_t beforeStop = camera.generation();
    m.stop();
    camera.onStatus(std::nullopt, "cam-1", beforeStop);
    flush();
    EXPECT_FALSE(m.cameraReady());
    EXPECT_EQ(m.statusTitle(), "Ready when you are");
}

TEST_F(MonitorLifecycle, ALateFrameDoesNotResetTheStaleFrameClock) {
    PostureMonitor& m = running();
    const std::int64_t old = camera.generation();
    // Pausing and resuming starts a new run, which makes the generation saved above an old one.
    m.toggleManualPause();
    m.toggleManualPause();
    reportStarted();
    clock.advance(10);
    // Sent 10 s into the new run. If it counted as a frame, the gap at the tick would be 5.5 s
    // instead of 15.5 s, and the silent camera would go unreported for longer.
    camera.onSample(PoseMeasurement{1.0, "late"}, old);
    flush();
    clock.advance(5.5);
    m.tick();
    // 15.5 s after the restart with no frame of this run: a camera failure.
    EXPECT_EQ(m.cameraError(), "The camera stopped sending frames. Reconnect it and try again.");
}

// Each reason alone: paused, camera stopped under a new generation; removed: a new run starts.
TEST_F(MonitorLifecycle, EveryPauseReasonAlonePausesAndResumes) {
    struct Case {
        // Switches the reason on or off. The manual pause is a toggle and ignores the flag, so the
        // calls have to alternate: true first, then false.
        QString reason;
        std::function<void(MonitorLifecycle&, bool)> set;
    };
    const std::vector<Case> cases = {
        {reason::userPaused, [](MonitorLifecycle& t, bool) { t.monitor->toggleManualPause(); }},
        {reason::asleep,
         [](MonitorLifecycle& t, bool on) {
             t.post(on ? SystemEvent::willSleep : SystemEvent::didWake);
         }},
        {reason::screenLocked,
         [](MonitorLifecycle& t, bool on) {
             t.post(on ? SystemEvent::sessionInactive : SystemEvent::sessionActive);
         }},
        {reason::away,
         [](MonitorLifecycle& t, bool on) {
             if (on) {
                 // The clock moves on by the same 300 s that the idle time reports. Nothing
                 // announces idleness, so tick() has to be called to look at it, unlike sleep and
                 // locking, which arrive as events.
                 t.clock.advance(300);
                 t.idle.idle = 300;
             } else {
                 t.idle.idle = 0;
             }
             t.monitor->tick();
         }},
        {reason::cameraBusy,
         [](MonitorLifecycle& t, bool on) {
             // Also found by tick(), which looks at the device's in-use flag.
             t.devices.device->inUse = on;
             t.monitor->tick();
         }},
    };
    for (const Case& c : cases) {
        PostureMonitor& m = running();
        const std::int64_t before = camera.generation();
        c.set(*this, true);
        // Compares the whole set, so a second reason slipping in by accident would fail the case
        // too.
        EXPECT_EQ(m.pauseReasons(), std::set<QString>{c.reason}) << c.reason.toStdString();
        EXPECT_FALSE(m.isRunning());
        EXPECT_EQ(camera.calls.back().kind, Call::stop);
        // Both halves of the cycle raise the generation by one: a run at 4 is stopped under 5 and
        // started again under 6.
        EXPECT_EQ(camera.generation(), before + 1);
        EXPECT_EQ(m.statusTitle(), "Paused · " + c.reason);

        c.set(*this, false);
        EXPECT_TRUE(m.pauseReasons().empty()) << c.reason.toStdString();
        EXPECT_TRUE(m.isRunning());
        EXPECT_EQ(camera.calls.back().kind, Call::start);
        EXPECT_EQ(camera.generation(), before + 2);
        monitor.reset();
        // The fake camera outlives the monitor, so its calls are cleared to give the next case a
        // fresh list.
        camera.calls.clear();
    }
}

TEST_F(MonitorLifecycle, ReasonsTogetherHoldThePauseUntilTheLastGoes) {
    PostureMonitor& m = running();
    post(SystemEvent::willSleep);
    post(SystemEvent::sessionInactive);
    m.toggleManualPause();
    // Three reasons hold at once, but the title names just one of them, here the sleep.
    EXPECT_EQ(m.statusTitle(), "Paused · Computer asleep");
    EXPECT_EQ(m.statusDetail(), "Your camera is off. Choose Resume when you’re ready.");

    post(SystemEvent::didWake);
    EXPECT_EQ(m.pauseReasons(), (std::set<QString>{reason::screenLocked, reason::userPaused}));
    EXPECT_FALSE(m.isRunning());
    // A repeated event changes nothing.
    const auto calls = camera.calls.size();
    post(SystemEvent::didWake);
    EXPECT_EQ(camera.calls.size(), calls);

    // Takes away the user's own pause only. The screen is still locked, so the camera stays off
    // until sessionActive removes the last reason.
    m.resumeFromPause();
    EXPECT_EQ(m.pauseReasons(), std::set<QString>{reason::screenLocked});
    EXPECT_FALSE(m.isRunning());
    post(SystemEvent::sessionActive);
    EXPECT_TRUE(m.isRunning());

    // stop() empties the set.
    post(SystemEvent::willSleep);
    // Called while the sleep reason is set; if it stayed behind, a later start() would find itself
    // paused.
    m.stop();
    EXPECT_TRUE(m.pauseReasons().empty());
}

TEST_F(MonitorLifecycle, SleepCancelsCalibrationAndWakeResumesHistoryWithAZeroStep) {
    PostureMonitor& m = running();
    sample(1.0);
    sample(1.0);
    // Two readings credit one step of 0.5 s, because the first has no earlier reading to count
    // from.
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 0.5);

    m.beginCalibration();
    ASSERT_EQ(m.state(), DetectionState::calibrating);
    // A reading taken while calibrating adds nothing to the history: the total is still 0.5 s
    // after waking.
    sample(1.0);
    post(SystemEvent::willSleep);
    EXPECT_FALSE(m.isRunning());
    // Not needsCalibration: running() supplies a calibrated monitor, and giving up a new
    // calibration does not discard the earlier one.
    EXPECT_EQ(m.state(), DetectionState::noPerson);
    EXPECT_EQ(m.calibrationProgress(), 0);

    // None of this hour may be credited, so the reading before the sleep must not serve as the
    // start of a step.
    clock.advance(3600);
    post(SystemEvent::didWake);
    EXPECT_TRUE(m.isRunning());
    reportStarted();
    sample(1.0);
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 0.5);  // the first reading after waking credits 0 s
    sample(1.0);
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 1.0);
}

TEST_F(MonitorLifecycle, PermissionPendingThenStopDoesNotStartWhenGrantedLater) {
    access.status = CameraAuthorization::notDetermined;
    PostureMonitor& m = make();
    m.start();
    EXPECT_TRUE(m.permissionPending());
    EXPECT_EQ(m.statusTitle(), "Waiting for camera permission");
    EXPECT_EQ(m.statusSymbol(), "pause.circle");
    m.start();  // a request is already outstanding
    EXPECT_EQ(access.requests, 1);

    // Withdraws the wish while the request is still open. The grant then ends the waiting but must
    // not turn the camera on.
    m.stop();
    access.answer(true);
    EXPECT_TRUE(m.permissionPending());  // the answer arrives on the main thread later
    flush();
    EXPECT_FALSE(m.permissionPending());
    EXPECT_FALSE(m.cameraDenied());
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(camera.last(Call::start), std::nullopt);
    EXPECT_FALSE(stored().monitoringEnabled);
}

TEST_F(MonitorLifecycle, PermissionAnswers) {
    access.status = CameraAuthorization::notDetermined;
    PostureMonitor& m = make();
    m.start();
    access.answer(true);
    flush();
    EXPECT_TRUE(m.isRunning());
    EXPECT_TRUE(stored().monitoringEnabled);

    m.stop();
    // Set back to undecided so that the second start() has to ask again and can be refused.
    access.status = CameraAuthorization::notDetermined;
    m.start();
    access.answer(false);
    flush();
    EXPECT_TRUE(m.cameraDenied());
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(m.statusTitle(), "Camera permission needed");
    EXPECT_EQ(m.statusSymbol(), "camera.badge.ellipsis");
}

// Restoring acts on the stored wish and on the camera permission together, so the three parts vary
// one or the other.
TEST_F(MonitorLifecycle, RestoreSessionStartsOrReportsTheCameraDenied) {
    LocalData data;
    data.monitoringEnabled = true;
    seed(data);
    access.status = CameraAuthorization::denied;
    make().restoreSession();
    EXPECT_TRUE(monitor->cameraDenied());
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_EQ(monitor->statusTitle(), "Camera permission needed");
    monitor.reset();

    // The file is not seeded again, so this part also shows that the refusal before it left the
    // stored wish in place.
    access.status = CameraAuthorization::authorized;
    make().restoreSession();
    EXPECT_TRUE(monitor->isRunning());
    monitor.reset();

    // Access is still granted here; the missing wish alone keeps the camera off.
    data.monitoringEnabled = false;
    seed(data);
    make().restoreSession();
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_FALSE(monitor->cameraDenied());
}

TEST_F(MonitorLifecycle, CameraFailureStopsTheRunUntilTheNextReconcile) {
    PostureMonitor& m = running();
    // Begun first so that the failure has a calibration to cancel; the state afterwards must not
    // stay at calibrating.
    m.beginCalibration();
    reportError("Camera access was interrupted. Close other camera apps, then try again.");
    EXPECT_EQ(m.cameraError(),
              "Camera access was interrupted. Close other camera apps, then try again.");
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(m.state(), DetectionState::noPerson);
    EXPECT_EQ(camera.calls.back().kind, Call::stop);
    EXPECT_EQ(m.statusTitle(), "Camera unavailable");

    // Calibration needs a running camera; only the interaction is recorded.
    m.beginCalibration();
    EXPECT_EQ(m.state(), DetectionState::noPerson);

    // The error survives a pause; start() clears it and retries.
    m.toggleManualPause();
    // The error takes precedence over the pause in the title, since resuming alone would not tell
    // the user what went wrong.
    EXPECT_EQ(m.statusTitle(), "Camera unavailable");
    m.toggleManualPause();
    m.start();
    EXPECT_EQ(m.cameraError(), std::nullopt);
    EXPECT_TRUE(m.isRunning());
}

TEST_F(MonitorLifecycle, AStartedCameraKeepsOnlyItsOwnCalibration) {
    PostureMonitor& m = running();
    reportStarted("cam-1");
    EXPECT_TRUE(m.isCalibrated());

    // No restart lies between the two reports. A report naming another camera is enough to drop
    // the calibration, from memory and from the file.
    reportStarted("cam-2");
    EXPECT_FALSE(m.isCalibrated());
    EXPECT_EQ(m.state(), DetectionState::needsCalibration);
    EXPECT_FALSE(stored().calibration.has_value());
}

// Kept while no camera was there, the calibration goes once another camera starts, and is
// still in the file when its own camera does.
TEST_F(MonitorLifecycle, ACalibrationKeptWithoutACameraGoesOnlyWhenAnotherOneStarts) {
    for (const std::string& started : {std::string("cam-1"), std::string("cam-2")}) {
        SCOPED_TRACE(started);
        seed(calibratedData(1.0, "cam-1"));
        // With no device at construction there is nothing to compare the id with, so the
        // calibration is kept for the time being.
        devices.device = nullptr;
        PostureMonitor& m = make();
        ASSERT_TRUE(m.isCalibrated());
        ASSERT_TRUE(stored().calibration.has_value()) << "the start-up save keeps it";

        // The camera appears only now, after construction, which leaves the decision to the start
        // report. For cam-1 the ids match and the calibration stays; for cam-2 it goes.
        devices.device = std::make_shared<FakeCaptureDevice>(started);
        m.start();
        reportStarted(started);
        EXPECT_EQ(m.isCalibrated(), started == "cam-1");
        EXPECT_EQ(stored().calibration.has_value(), started == "cam-1");
        monitor.reset();
    }
}

// Having no camera keeps a calibration, but a camera that has started without giving an id cannot
// be matched to it, so the calibration is dropped although the camera is ready.
TEST_F(MonitorLifecycle, AStartReportWithoutIdDropsTheCalibration) {
    seed(calibratedData());
    PostureMonitor& m = make();
    m.start();
    camera.onStatus(std::nullopt, std::nullopt, camera.generation());
    flush();
    EXPECT_TRUE(m.cameraReady());
    EXPECT_FALSE(m.isCalibrated());
}

TEST_F(MonitorLifecycle, CalibrationNeedsARunningReadyCamera) {
    // No calibration is stored here, so a cancelled attempt falls back to needsCalibration rather
    // than noPerson.
    PostureMonitor& m = make();
    m.beginCalibration();  // off
    EXPECT_NE(m.state(), DetectionState::calibrating);
    m.start();
    m.beginCalibration();  // not ready yet
    EXPECT_NE(m.state(), DetectionState::calibrating);
    reportStarted();
    m.toggleManualPause();
    m.beginCalibration();  // paused
    EXPECT_NE(m.state(), DetectionState::calibrating);
    m.toggleManualPause();
    // Resuming is a new run, and readiness does not carry over from the last one; without this
    // report the calibration would be refused again.
    reportStarted();
    m.beginCalibration();
    EXPECT_EQ(m.state(), DetectionState::calibrating);
    EXPECT_EQ(camera.last(Call::setInterval)->interval, 0.5);

    // start() while running restarts the run and cancels the calibration.
    m.start();
    EXPECT_EQ(m.state(), DetectionState::needsCalibration);

    reportStarted();
    m.beginCalibration();
    m.cancelCalibration();
    EXPECT_EQ(m.state(), DetectionState::needsCalibration);
    EXPECT_EQ(m.calibrationProgress(), 0);
}

// An idle pause ends with any use of the monitor, while a manual pause holds: the test above has
// to toggle it off before calibration can begin.
TEST_F(MonitorLifecycle, BeginCalibrationEndsAnIdlePause) {
    PostureMonitor& m = running();
    clock.advance(300);
    idle.idle = 300;
    m.tick();
    ASSERT_EQ(m.pauseReasons(), std::set<QString>{reason::away});
    m.beginCalibration();  // the interaction ends the pause; the camera is not ready yet
    EXPECT_TRUE(m.pauseReasons().empty());
    EXPECT_TRUE(m.isRunning());
    EXPECT_NE(m.state(), DetectionState::calibrating);
}

// Shutting down cancels the waiting tick, stops the camera, gives back the event observer and
// saves. Unlike stop() it keeps monitoringEnabled true, so that restoreSession() can pick up at
// the next launch.
TEST_F(MonitorLifecycle, FinishOnboardingAndShutdownKeepTheWish) {
    PostureMonitor& m = running();
    m.finishOnboarding();
    EXPECT_TRUE(m.onboardingComplete());
    const std::int64_t before = camera.generation();
    ASSERT_EQ(scheduler.pending(), 1u);  // the next tick
    m.shutdown();
    EXPECT_EQ(scheduler.pending(), 0u);
    EXPECT_EQ(camera.last(Call::stop)->generation, before + 1);
    EXPECT_TRUE(events.observers.empty());
    const LocalData saved = stored();
    EXPECT_TRUE(saved.monitoringEnabled);
    EXPECT_TRUE(saved.onboardingComplete);
    // Reports of the last run are ignored after shutdown.
    camera.onSample(PoseMeasurement{1.0, "late"}, before);
    flush();
    EXPECT_FALSE(m.poseVisible());
}

TEST_F(MonitorLifecycle, ChangeIsAnnouncedBeforeItIsApplied) {
    PostureMonitor& m = make();
    std::vector<bool> runningSeen;
    // A lambda connected this way runs inside the emit, so it reads the value as it stood at the
    // moment of the announcement.
    QObject::connect(&m, &PostureMonitor::willChange,
                     [&] { runningSeen.push_back(m.isRunning()); });
    m.start();
    ASSERT_FALSE(runningSeen.empty());
    // Every announcement came while isRunning was still false: none came after the change.
    EXPECT_EQ(std::count(runningSeen.begin(), runningSeen.end(), true), 0);
    EXPECT_TRUE(m.isRunning());

    runningSeen.clear();
    // Exactly one announcement is expected, so neither skipping equal values nor announcing twice
    // would pass.
    m.setSettings(m.settings());  // an assignment of an equal value still announces
    EXPECT_EQ(runningSeen.size(), 1u);
}

TEST_F(MonitorLifecycle, DestroyingTheMonitorDropsQueuedReportsAndObservers) {
    PostureMonitor& m = running();
    // Neither report is flushed, so both are still queued when the monitor goes. events.post() is
    // called directly because the fixture's post() is used elsewhere where the effect shows at
    // once.
    camera.onSample(PoseMeasurement{1.0, "in flight"}, camera.generation());
    events.post(SystemEvent::willSleep);
    (void)m;
    // Has to come before the flush: the queued calls must run against a monitor that no longer
    // exists.
    monitor.reset();
    EXPECT_TRUE(events.observers.empty());
    flush();  // the queued hops find no monitor and do nothing
}

}  // namespace
}  // namespace vertavo::testing
