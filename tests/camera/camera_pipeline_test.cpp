/*
 * Drives a CameraPipeline over a fake session, device provider, clock and face detector, and
 * checks what it reports for starts, stops, interval changes, frames and interruptions. Requests
 * are worked off on the pipeline's queue, so a test waits for that queue before it reads results
 * or changes what the fakes will answer. Two callbacks record samples and statuses under a mutex,
 * with the generation of the request they belong to. The fakes count opens, starts, stops, closes
 * and conversions, which shows what the camera went through besides what was reported.
 */
#include "camera/camera_pipeline.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/fake_capture_session.h"
#include "camera/frame_analysis.h"
#include "fakes/fake_clock.h"

namespace vertavo {
namespace {

using testing::FakeCaptureDevice;
using testing::FakeCaptureSession;
using testing::FakeClock;
using testing::FakeDeviceProvider;
using testing::FakeFaceDetector;

// One status report. In the reports expected here, exactly one of the error and the camera's id is
// set.
struct Status {
    std::optional<std::string> error;
    std::optional<std::string> id;
    std::int64_t generation;
};
struct Sample {
    PoseMeasurement measurement;
    std::int64_t generation;
    // Read from the clock inside the callback, not taken from the frame. It can be compared with
    // frame times because the fake session works with the same clock.
    double uptime;
};

// A pipeline over the fake session, recording every report.
class PipelineTest : public ::testing::Test {
  protected:
    PipelineTest() {
        session = std::make_shared<FakeCaptureSession>(clock.get());
        devices->setDefault(camera);
        // The factory may be called again when the camera changes. The detectors it makes share
        // one script, so a test sees the hints and calls of all of them in one place.
        pipeline = std::make_unique<CameraPipeline>(
            devices, session,
            [script = script] { return std::make_unique<FakeFaceDetector>(script); }, clock);
        // The queue belongs to the pipeline, and the pipeline needs the session to be built, so
        // the session can get the queue only now, before any frame is delivered.
        session->setQueue(&pipeline->queue());
        pipeline->setOnSample([this](PoseMeasurement m, std::int64_t g) {
            // Reports coming from anywhere but the queue are counted here, and tests then expect a
            // count of zero.
            const bool onQueue = pipeline->queue().isCurrent();
            std::lock_guard lock(mutex);
            samples.push_back({std::move(m), g, clock->uptime()});
            offQueue += onQueue ? 0 : 1;
        });
        pipeline->setOnStatus(
            [this](std::optional<std::string> e, std::optional<std::string> id, std::int64_t g) {
                const bool onQueue = pipeline->queue().isCurrent();
                std::lock_guard lock(mutex);
                statuses.push_back({std::move(e), std::move(id), g});
                offQueue += onQueue ? 0 : 1;
            });
    }

    void idle() { pipeline->waitUntilIdle(); }

    // Waits before locking, in that order: the callbacks need the mutex, so waiting with it held
    // would block the queue for good. A test must therefore not hold the mutex when it calls this
    // or statusList.
    std::vector<double> sampleTimes() {
        idle();
        std::lock_guard lock(mutex);
        std::vector<double> times;
        for (const auto& s : samples) {
            times.push_back(s.uptime);
        }
        return times;
    }
    std::vector<Status> statusList() {
        idle();
        std::lock_guard lock(mutex);
        return statuses;
    }
    Status lastStatus() {
        auto list = statusList();
        EXPECT_FALSE(list.empty());
        // The failed expectation does not end the function, and back() on an empty list is
        // undefined, so a blank status is returned instead.
        return list.empty() ? Status{} : list.back();
    }
    void frames(std::initializer_list<double> uptimes) {
        for (double t : uptimes) {
            session->deliverFrame(t);
        }
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeDeviceProvider> devices = std::make_shared<FakeDeviceProvider>();
    std::shared_ptr<FakeCaptureDevice> camera = std::make_shared<FakeCaptureDevice>("cam-A");
    std::shared_ptr<FakeFaceDetector::Script> script = std::make_shared<FakeFaceDetector::Script>();
    std::shared_ptr<FakeCaptureSession> session;
    std::unique_ptr<CameraPipeline> pipeline;

    std::mutex mutex;
    std::vector<Sample> samples;
    std::vector<Status> statuses;
    int offQueue = 0;
};

TEST_F(PipelineTest, StartReportsTheCameraAndMeasuresAdmittedFramesOnTheQueue) {
    pipeline->start(7, 0.5);
    frames({10.0});
    const Status status = lastStatus();
    EXPECT_EQ(status.error, std::nullopt);
    EXPECT_EQ(status.id, "cam-A");
    EXPECT_EQ(status.generation, 7);
    // Fatal, because samples[0] is read next. The call has also waited for the queue, so nothing
    // is adding samples while they are read without the lock.
    ASSERT_EQ(sampleTimes().size(), 1U);
    EXPECT_EQ(samples[0].generation, 7);
    EXPECT_EQ(samples[0].measurement.hint, FrameAnalysis::validReadingHint);
    EXPECT_NEAR(samples[0].measurement.ratio.value_or(0), 0.3, 1e-12);
    EXPECT_EQ(session->opens, 1);
    EXPECT_EQ(session->subscriptionCount(), 1U);
    EXPECT_EQ(offQueue, 0);
}

TEST_F(PipelineTest, ThrottleAdmitsOneFramePerIntervalOnUptime) {
    struct Case {
        double interval;
        std::vector<double> frames;
        std::vector<double> analysed;
    };
    // The distance is counted from the last admitted frame, not the last delivered one. At 0.5,
    // the frame at 10.3 is refused, 10.5 is admitted, 10.9 is only 0.4 later and refused, and 11.0
    // is admitted.
    const std::vector<Case> cases = {
        // Exactly one interval apart is admitted.
        {0.5, {10.0, 10.3, 10.5, 10.9, 11.0}, {10.0, 10.5, 11.0}},
        {2.5, {0.0, 1.0, 2.4999, 2.5, 4.9, 5.0}, {0.0, 2.5, 5.0}},
        // Uptime going backwards (never for a monotonic clock) admits nothing until it catches up.
        {1.0, {50.0, 49.0, 50.5, 51.0}, {50.0, 51.0}},
    };
    std::int64_t generation = 0;
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            samples.clear();
        }
        // There is no stop between cases, so each relies on a new start to clear the throttle: the
        // second begins at 0.0 after the first ended at 11.0, and would otherwise wait for the
        // clock to catch up.
        pipeline->start(++generation, c.interval);
        for (double t : c.frames) {
            session->deliverFrame(t);
        }
        EXPECT_EQ(sampleTimes(), c.analysed) << "interval " << c.interval;
    }
}

TEST_F(PipelineTest, FirstFrameAfterEveryStartIsAnalysed) {
    // With 10 seconds between samples, no two of these frames are far enough apart. Those at 102.5
    // and 103.5 pass only because each is the first after a start.
    pipeline->start(1, 10.0);
    frames({100.0, 101.0});
    pipeline->stop(2);
    frames({102.0});  // stopped: dropped
    pipeline->start(3, 10.0);
    frames({102.5, 103.0});
    pipeline->start(4, 10.0);  // a start while running resets the throttle too
    frames({103.5});
    EXPECT_EQ(sampleTimes(), (std::vector<double>{100.0, 102.5, 103.5}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(samples[1].generation, 3);
    EXPECT_EQ(samples[2].generation, 4);
}

TEST_F(PipelineTest, LoweringTheIntervalCountsFromTheLastAdmittedFrame) {
    pipeline->start(1, 10.0);
    frames({100.0, 100.4});
    // The last admitted frame stays at 100.0, so 100.45 is still too early and 100.5 is just in
    // time. Had the change cleared the throttle, 100.45 would have been analysed.
    pipeline->setInterval(0.5);
    frames({100.45, 100.5, 100.7, 101.0});
    // Raising the interval counts from the same point: the last admitted frame was at 101.0, so
    // 102.0 is refused and 103.0 admitted.
    pipeline->setInterval(2.0);
    frames({102.0, 103.0});
    EXPECT_EQ(sampleTimes(), (std::vector<double>{100.0, 100.5, 101.0, 103.0}));
}

TEST_F(PipelineTest, FramesAreConvertedOnlyWhenAdmittedAndAnImagelessFrameUsesItsSlot) {
    pipeline->start(1, 1.0);
    session->deliverFrame(10.0, cv::Mat());  // no image: no sample, but the slot is used
    // The frames at 10.5 and 10.9 are refused because they lie within a second of the imageless
    // one at 10.0, and the last two because they follow 11.0 too closely.
    frames({10.5, 10.9, 11.0, 11.2, 11.4});
    EXPECT_EQ(sampleTimes(), (std::vector<double>{11.0}));
    EXPECT_EQ(session->conversions.load(), 2);  // the frames at 10.0 and 11.0 only
    std::lock_guard lock(script->mutex);
    // Two frames were converted but the detector was called once: without an image there is
    // nothing to hand it.
    EXPECT_EQ(script->calls, 1);
}

TEST_F(PipelineTest, DetectorFailureGivesItsHintAndTheNextFrameIsMeasured) {
    {
        // The script is shared with the detector, which works on the queue, so it is touched only
        // under its own mutex.
        std::lock_guard lock(script->mutex);
        // One scripted result serves the first frame; the second gets the fake's ordinary reading.
        script->results.push_back(FaceDetectionResult::failed("broken"));
    }
    pipeline->start(1, 0.5);
    frames({1.0, 1.5});
    ASSERT_EQ(sampleTimes().size(), 2U);
    EXPECT_EQ(samples[0].measurement.ratio, std::nullopt);
    EXPECT_EQ(samples[0].measurement.hint, FrameAnalysis::detectorFailedHint);
    EXPECT_TRUE(samples[1].measurement.ratio.has_value());
    EXPECT_TRUE(statusList().back().error == std::nullopt);  // a frame failure is not a status
}

TEST_F(PipelineTest, StopThenStartWithTheSameCameraKeepsItOpen) {
    pipeline->start(1, 0.5);
    pipeline->stop(2);
    // A stop is only a request to the queue, so the session's state means nothing until the queue
    // has worked it off.
    idle();
    EXPECT_FALSE(session->isStreaming());
    EXPECT_TRUE(session->isOpen());  // the camera stays open
    pipeline->start(3, 0.5);
    const Status status = lastStatus();
    EXPECT_EQ(status.id, "cam-A");
    EXPECT_EQ(status.generation, 3);
    EXPECT_EQ(session->opens, 1);
    EXPECT_EQ(session->closes, 0);
    EXPECT_EQ(session->subscriptionCount(), 1U);
    EXPECT_EQ(session->starts, 2);
    EXPECT_EQ(statusList().size(), 2U);  // stop reported nothing
}

TEST_F(PipelineTest, TheDetectorHearsOfEveryRunAndEveryIntervalChange) {
    pipeline->start(1, 0.5);
    pipeline->setInterval(2);
    pipeline->stop(2);
    pipeline->start(3, 1.5);  // the same camera: opened once, a new run all the same
    idle();
    std::lock_guard lock(script->mutex);
    // The leading number tells which detector heard the hint, here the first throughout. The
    // calibration state comes before the first run, the stop leaves no entry, and the second run
    // brings its own interval of 1.5.
    EXPECT_EQ(script->hints, (std::vector<std::string>{"1 calibrating 0", "1 run 0.5",
                                                       "1 interval 2", "1 run 1.5"}));
}

// The hint is the pipeline's to keep: a detector made later, for the first camera or a new one,
// hears it before its first run.
TEST_F(PipelineTest, TheCalibrationHintReachesEveryDetectorAcrossRestarts) {
    pipeline->setCalibrating(true);  // before any camera is open
    pipeline->start(1, 0.5);
    pipeline->stop(2);
    pipeline->start(3, 0.5);  // the same camera and detector, which keeps what it heard
    // The start has to look up the default camera before it changes on the next line; without the
    // wait, the queued start could already find cam-B.
    idle();
    devices->setDefault(std::make_shared<FakeCaptureDevice>("cam-B"));
    pipeline->start(4, 0.5);  // while streaming: the camera and its detector are replaced
    pipeline->setCalibrating(false);
    idle();
    devices->setDefault(camera);
    pipeline->start(5, 0.5);
    idle();
    std::lock_guard lock(script->mutex);
    // Detector 2, made for cam-B, hears the hint set before any camera was open, then the change
    // to false while it runs. Detector 3, made when cam-A comes back, begins with the newer value.
    EXPECT_EQ(script->hints, (std::vector<std::string>{
                                 "1 calibrating 1", "1 run 0.5", "1 run 0.5", "2 calibrating 1",
                                 "2 run 0.5", "2 calibrating 0", "3 calibrating 0", "3 run 0.5"}));
}

TEST_F(PipelineTest, StartWhileRunningChangesNothingButReportsAgain) {
    pipeline->start(1, 0.5);
    // The camera is left as it is, but the caller still gets an answer carrying its new
    // generation, so it need not know whether the camera was already running.
    pipeline->start(2, 1.0);
    const auto list = statusList();
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[1].id, "cam-A");
    EXPECT_EQ(list[1].generation, 2);
    EXPECT_EQ(session->starts, 1);  // already streaming: not started again
    EXPECT_EQ(session->opens, 1);
}

TEST_F(PipelineTest, ANewDefaultCameraReplacesTheOpenOne) {
    pipeline->start(1, 0.5);
    pipeline->stop(2);
    idle();
    // After the stop cam-A is idle but still open, so the next start has to close it before
    // opening cam-B: two opens and one close in all.
    devices->setDefault(std::make_shared<FakeCaptureDevice>("cam-B"));
    pipeline->start(3, 0.5);
    EXPECT_EQ(lastStatus().id, "cam-B");
    EXPECT_EQ(session->closes, 1);
    EXPECT_EQ(session->opens, 2);
    EXPECT_EQ(session->subscriptionCount(), 1U);  // the old one was dropped
    EXPECT_EQ(session->openedDevice()->uniqueId(), "cam-B");
}

// A stale camera and the end of the pipeline let the camera go the same way: the subscription
// first, so nothing the closing camera reports arrives, then stop, then close.
TEST_F(PipelineTest, EveryTeardownDropsTheSubscriptionThenStopsThenCloses) {
    pipeline->start(1, 0.5);
    idle();
    devices->setDefault(std::make_shared<FakeCaptureDevice>("cam-B"));
    pipeline->start(2, 0.5);  // while streaming
    idle();
    // The fixture keeps its own pointer to the session, so the calls made while the pipeline is
    // destroyed can still be read afterwards.
    pipeline.reset();
    EXPECT_EQ(session->calls,
              (std::vector<std::string>{"open cam-A", "subscribe", "start", "unsubscribe", "stop",
                                        "close", "open cam-B", "subscribe", "start", "unsubscribe",
                                        "stop", "close"}));
}

TEST_F(PipelineTest, ADisconnectedCameraIsTornDownWhileRunning) {
    pipeline->start(1, 0.5);
    idle();
    // The provider's default is not changed by the test: the start must notice that the device
    // itself is no longer connected.
    camera->setConnected(false);
    pipeline->start(2, 0.5);
    const Status status = lastStatus();
    EXPECT_EQ(status.error, CameraError::noCamera().message);
    EXPECT_EQ(status.generation, 2);
    EXPECT_EQ(session->stops, 1);  // the streaming camera was stopped before it was closed
    EXPECT_EQ(session->closes, 1);
    EXPECT_EQ(session->subscriptionCount(), 0U);
    EXPECT_FALSE(session->isOpen());
    frames({5.0});
    EXPECT_TRUE(sampleTimes().empty());
}

TEST_F(PipelineTest, NoCameraReportsAndALaterStartAfterAttachingSucceeds) {
    devices->setDefault(nullptr);
    pipeline->start(1, 0.5);
    Status status = lastStatus();
    EXPECT_EQ(status.error, "No camera found. Connect a camera and try again.");
    EXPECT_EQ(status.id, std::nullopt);
    EXPECT_EQ(status.generation, 1);
    frames({1.0});
    // The frame finds no open camera, so it leaves no sample, and reading the times waits for the
    // queue before the default changes.
    EXPECT_TRUE(sampleTimes().empty());
    EXPECT_EQ(session->opens, 0);

    devices->setDefault(camera);  // sampleTimes() waited for the queue
    pipeline->start(2, 0.5);
    frames({2.0});
    status = lastStatus();
    EXPECT_EQ(status.error, std::nullopt);
    EXPECT_EQ(status.id, "cam-A");
    EXPECT_EQ(sampleTimes(), (std::vector<double>{2.0}));
}

TEST_F(PipelineTest, OpenFailuresReportAndLeaveNothingOpen) {
    struct Case {
        const char* name;
        // Sets up the session so that its next open fails in this case's way.
        std::function<void(FakeCaptureSession&)> script;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the device does not open",
         [](FakeCaptureSession& s) {
             s.openError = CameraError{"posix", 13, "Permission denied"};
         },
         "Permission denied"},
        {"no format fits", [](FakeCaptureSession& s) { s.formatFits = false; },
         "This camera does not support posture monitoring."},
    };
    std::int64_t generation = 0;
    for (const auto& c : cases) {
        // A session and a pipeline of its own for each case, so the counts below begin at zero.
        auto fresh = std::make_shared<FakeCaptureSession>(clock.get());
        c.script(*fresh);
        // No frame is delivered in this test, so there is no factory for detectors.
        CameraPipeline p(devices, fresh, nullptr, clock);
        fresh->setQueue(&p.queue());
        std::vector<Status> seen;
        std::mutex seenMutex;
        p.setOnStatus(
            [&](std::optional<std::string> e, std::optional<std::string> id, std::int64_t g) {
                std::lock_guard lock(seenMutex);
                seen.push_back({std::move(e), std::move(id), g});
            });
        p.start(++generation, 0.5);
        p.waitUntilIdle();
        // Fatal, as the entry is read next. The pipeline is idle, so its callback is not adding to
        // the list meanwhile.
        ASSERT_EQ(seen.size(), 1U) << c.name;
        // Only the error's text reaches the report: for the first case that is "Permission
        // denied", without "posix" or 13.
        EXPECT_EQ(seen[0].error, c.message) << c.name;
        EXPECT_EQ(seen[0].id, std::nullopt) << c.name;
        EXPECT_EQ(seen[0].generation, generation) << c.name;
        EXPECT_EQ(fresh->subscriptionCount(), 0U) << c.name;
        EXPECT_FALSE(fresh->isOpen()) << c.name;
        EXPECT_EQ(fresh->starts, 0) << c.name;
        EXPECT_EQ(fresh->closes, 0) << c.name;  // nothing was open to close

        // Fixed, the next start opens from scratch and succeeds.
        fresh->openError.reset();
        fresh->formatFits = true;
        p.start(++generation, 0.5);
        p.waitUntilIdle();
        ASSERT_EQ(seen.size(), 2U) << c.name;
        EXPECT_EQ(seen[1].error, std::nullopt) << c.name;
        EXPECT_EQ(seen[1].id, "cam-A") << c.name;
    }
}

// A failed start says so; a camera busy with another application is no error (the monitor's
// tick finds it in use). Either way nothing is analysed and the camera stays open.
TEST_F(PipelineTest, AStartThatDoesNotStreamReportsCouldNotStartUnlessTheCameraIsBusy) {
    struct Case {
        const char* name;
        CaptureSession::StartResult result;
        // The errors of the reports from two starts, the scripted one and a good one after it. The
        // busy case has a single entry, because its first start reports nothing.
        std::vector<std::optional<std::string>> errors;
    };
    const std::vector<Case> cases = {
        {"failed",
         CaptureSession::StartResult::failed,
         {"The camera could not start. Close other camera apps and try again.", std::nullopt}},
        {"busy", CaptureSession::StartResult::cameraBusy, {std::nullopt}},
    };
    std::int64_t generation = 0;
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            statuses.clear();
        }
        session->startResult = c.result;
        pipeline->start(++generation, 0.5);
        // The start must be over before streaming is switched on by hand, or it would find the
        // session already running and not try to start it.
        idle();
        session->setStreaming(true);  // frames arriving anyway are not analysed
        frames({1.0});
        EXPECT_TRUE(sampleTimes().empty()) << c.name;
        // Puts the session back to not streaming, so that the next start really has to start it.
        session->setStreaming(false);

        session->startResult = CaptureSession::StartResult::streaming;
        pipeline->start(++generation, 0.5);
        const auto list = statusList();
        std::vector<std::optional<std::string>> errors;
        for (const auto& s : list) {
            errors.push_back(s.error);
            // A report carries either the camera's id or an error, not both and not neither.
            EXPECT_EQ(s.id.has_value(), !s.error.has_value()) << c.name;
        }
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(list.back().id, "cam-A") << c.name;
        EXPECT_EQ(list.back().generation, generation) << c.name;
        pipeline->stop(++generation);
    }
    idle();
    EXPECT_EQ(session->opens, 1);  // the camera stayed open throughout
    EXPECT_EQ(session->closes, 0);
}

TEST_F(PipelineTest, InterruptionIsReportedOnceAndOnlyWhileActive) {
    session->post(CaptureSession::Interruption::unplugged);  // nothing open: no subscription yet
    pipeline->start(1, 0.5);
    pipeline->stop(2);
    idle();
    session->post(CaptureSession::Interruption::unplugged);  // stopped: nothing
    session->post(CaptureSession::Interruption::runtimeError);
    // The one report comes from the start. Neither the interruption before anything was open nor
    // the two after the stop added any.
    EXPECT_EQ(statusList().size(), 1U);

    pipeline->start(3, 0.5);
    // The run must be active before the interruptions come, since they are ignored otherwise.
    idle();
    // The first interruption ends the run as far as the pipeline is concerned, so the second one
    // and the frame after it find it inactive and leave nothing. That makes three reports: two
    // starts and one interruption.
    session->post(CaptureSession::Interruption::runtimeError);
    session->post(CaptureSession::Interruption::unplugged);
    frames({1.0});  // after the interruption: not analysed
    const auto list = statusList();
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[2].error,
              "Camera access was interrupted. Close other camera apps, then try again.");
    EXPECT_EQ(list[2].id, std::nullopt);
    EXPECT_EQ(list[2].generation, 3);
    EXPECT_TRUE(sampleTimes().empty());
    EXPECT_TRUE(session->isStreaming());  // recovering is the monitor's decision

    pipeline->start(4, 0.5);  // and a new start runs again
    frames({2.0});
    EXPECT_EQ(lastStatus().id, "cam-A");
    EXPECT_EQ(sampleTimes(), (std::vector<double>{2.0}));
}

TEST_F(PipelineTest, EveryReportCarriesTheGenerationLastProcessed) {
    pipeline->start(10, 0.5);
    frames({1.0});
    pipeline->setInterval(0.1);  // does not change the generation
    // This frame is 0.2 after the last admitted one, which passes only under the new interval of
    // 0.1, and its sample still carries 10.
    frames({1.2});
    pipeline->stop(11);
    pipeline->start(12, 0.5);
    frames({2.0});
    // Without this wait the start for 12 could run after the default camera is gone and report an
    // error.
    idle();
    devices->setDefault(nullptr);
    pipeline->stop(13);
    pipeline->start(14, 0.5);
    idle();
    std::lock_guard lock(mutex);
    ASSERT_EQ(samples.size(), 3U);
    EXPECT_EQ(samples[0].generation, 10);
    EXPECT_EQ(samples[1].generation, 10);
    EXPECT_EQ(samples[2].generation, 12);
    // Generations 11 and 13 belong to stops, which report nothing, so the three statuses carry 10,
    // 12 and 14.
    ASSERT_EQ(statuses.size(), 3U);
    EXPECT_EQ(statuses[0].generation, 10);
    EXPECT_EQ(statuses[1].generation, 12);
    EXPECT_EQ(statuses[2].generation, 14);
    EXPECT_TRUE(statuses[2].error.has_value());
}

TEST_F(PipelineTest, DestructionDropsTheSubscriptionAndStopsAndClosesTheCamera) {
    pipeline->start(1, 0.5);
    idle();
    pipeline.reset();
    EXPECT_EQ(session->subscriptionCount(), 0U);
    EXPECT_FALSE(session->isStreaming());
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(session->stops, 1);
    EXPECT_EQ(session->closes, 1);
    // With the subscription dropped, the session has nobody to tell, so this does not reach into
    // the destroyed pipeline.
    session->post(CaptureSession::Interruption::unplugged);  // harmless now
}

// Requests from one thread, frames and interruptions from others: every report must carry a
// generation that was asked for, in the order asked. Runs under ThreadSanitizer.
TEST_F(PipelineTest, ConcurrentRequestsFramesAndInterruptionsStayOrdered) {
    std::atomic<bool> done{false};
    std::thread framesThread([&] {
        double t = 0;
        while (!done) {
            // Time only moves forward, in steps of 0.05, so frames keep passing the intervals of
            // 0.1 and 0.2 set below.
            session->deliverFrame(t += 0.05);
            std::this_thread::yield();
        }
    });
    std::thread notifyThread([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            session->post(i % 2 ? CaptureSession::Interruption::runtimeError
                                : CaptureSession::Interruption::unplugged);
            std::this_thread::yield();
        }
    });
    // Starts get the odd numbers from 1 to 399 and stops the even ones up to 400. An even
    // generation in a report other than the final 1000 would therefore mean that something was
    // reported for a stopped pipeline.
    for (std::int64_t g = 1; g <= 400; g += 2) {
        pipeline->start(g, 0.1);
        pipeline->setInterval(0.2);
        pipeline->stop(g + 1);
    }
    // The last request is a start without a stop after it, so the final status must carry its
    // number.
    pipeline->start(1000, 0.1);
    idle();
    // The flag is set only after the last start has been worked off, so frames could still arrive
    // during it. Once both threads have ended, a second wait lets the queue finish what they left
    // there, and only then are the lists read.
    done = true;
    framesThread.join();
    notifyThread.join();
    idle();

    std::lock_guard lock(mutex);
    std::int64_t last = 0;
    for (const auto& s : statuses) {
        // Equal numbers are allowed, because an interruption reports again under the generation of
        // the start it interrupts. A smaller number would mean that reports had overtaken each
        // other.
        EXPECT_GE(s.generation, last);
        EXPECT_TRUE(s.generation % 2 == 1 || s.generation == 1000) << s.generation;
        last = s.generation;
    }
    for (const auto& s : samples) {
        EXPECT_TRUE(s.generation % 2 == 1 || s.generation == 1000) << s.generation;
    }
    EXPECT_EQ(statuses.back().generation, 1000);
    EXPECT_EQ(offQueue, 0);
}

}  // namespace
}  // namespace vertavo
