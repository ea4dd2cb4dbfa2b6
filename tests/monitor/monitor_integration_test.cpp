// The real monitor, the real camera pipeline over the file-backed session and the real face
// detector, on a composed sequence of a real face: upright, slouched, upright again. Time is the
// recording's own: frame i is seen at i / fps seconds, by the pipeline and the monitor alike.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "camera/camera_pipeline.h"
#include "camera/face_detector_factory.h"
#include "camera/file_capture_session.h"
#include "camera/haar_face_detector.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fakes.h"
#include "monitor/posture_monitor.h"
#include "store/local_store.h"
#include "support/face_sequence.h"

namespace vertavo::testing {
namespace {

void flush() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

TEST(MonitorIntegration, RealFaceSequenceCalibratesRemindsAndCreditsTheHistory) {
    constexpr double fps = 2;  // one frame every 0.5 s, the default sampling interval
    FaceSequenceOptions options;
    options.uprightFrames = 40;  // 20 calibrate, 20 upright readings
    options.slouchedFrames = 20;
    options.recoveredFrames = 20;
    const FaceSequence sequence = FaceSequenceComposer::uprightSlouchUpright(options);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path frames =
        std::filesystem::path(dir.filePath("frames").toStdString());
    std::filesystem::create_directories(frames);
    writeFrames(sequence, frames);

    std::string error;
    const std::shared_ptr<FileCaptureSession> session = FileCaptureSession::create(
        {.source = frames, .fps = fps, .pacing = FileCaptureSession::Pacing::manual}, error);
    ASSERT_TRUE(session) << error;
    const std::shared_ptr<Clock> clock = session->clock();
    const std::shared_ptr<CaptureDeviceProvider> devices = session->devices();

    std::string detectorName;
    CameraPipeline pipeline(
        session->devices(), session,
        [&detectorName] {
            FaceDetectorChoice choice = makeFaceDetector(
                FaceDetectorKind::tracking, std::filesystem::path(VERTAVO_SHARE_DIR) / "models",
                HaarFaceDetector::loadDefault);
            detectorName = choice.description;
            return std::move(choice.detector);
        },
        clock);

    FakeCameraAccess access;
    FakeIdleTime idle;
    FakeSystemEvents events;
    FakeNotifier notifier;
    FakeLoginItem login;
    FakeSoundPlayer sound;
    FakeSettingsPanes panes;
    FakeScheduler scheduler;
    MonitorDependencies deps;
    deps.clock = clock.get();
    deps.scheduler = &scheduler;
    deps.camera = &pipeline;
    deps.cameraAccess = &access;
    deps.devices = devices.get();
    deps.idleTime = &idle;
    deps.systemEvents = &events;
    deps.notifier = &notifier;
    deps.loginItem = &login;
    deps.sound = &sound;
    deps.settingsPanes = &panes;
    deps.dataFile = dir.filePath("Orvanta/data.json");

    auto monitor = std::make_unique<PostureMonitor>(deps);
    std::vector<std::size_t> nudgeFrames;
    std::size_t frame = 0;
    monitor->onNudge = [&] { nudgeFrames.push_back(frame); };

    monitor->start();
    pipeline.waitUntilIdle();
    flush();
    ASSERT_TRUE(monitor->cameraReady())
        << monitor->cameraError().value_or("no report").toStdString();
    ASSERT_EQ(detectorName, "face detector: blazeface-tracking");
    monitor->beginCalibration();
    ASSERT_EQ(monitor->state(), DetectionState::calibrating);

    // Runs of equal states, e.g. "0-18 calibrating, 19-40 good".
    std::vector<std::pair<std::size_t, DetectionState>> runs;
    std::optional<std::size_t> calibratedAt;
    for (frame = 0; frame < sequence.frames.size(); ++frame) {
        session->deliverNext(pipeline.queue());
        pipeline.waitUntilIdle();
        flush();
        if (!calibratedAt && monitor->isCalibrated()) {
            calibratedAt = frame;
        }
        if (runs.empty() || runs.back().second != monitor->state()) {
            runs.emplace_back(frame, monitor->state());
        }
    }
    std::ostringstream timeline;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t last = r + 1 < runs.size() ? runs[r + 1].first - 1 : frame - 1;
        timeline << (r > 0 ? ", " : "") << runs[r].first << "-" << last << " "
                 << name(runs[r].second);
    }
    SCOPED_TRACE(timeline.str());

    // Calibration took the first 20 upright frames.
    ASSERT_EQ(calibratedAt, 19u);
    ASSERT_TRUE(monitor->data().calibration.has_value());
    EXPECT_EQ(monitor->data().calibration->cameraID.toStdString(),
              devices->defaultVideoDevice()->uniqueId());

    // Slouching was confirmed on the second slouched frame, with one reminder (cool-down 90 s).
    EXPECT_EQ(nudgeFrames, std::vector<std::size_t>{sequence.slouchBegin + 1});
    EXPECT_EQ(monitor->state(), DetectionState::good);

    // History: what the sequence holds after calibration, within a second.
    const double period = 1 / fps;
    double upright = 0;
    double slouched = 0;
    for (std::size_t i = 20; i < sequence.frames.size(); ++i) {
        (sequence.frames[i].pose == Pose::upright ? upright : slouched) += period;
    }
    const DailySummary today = monitor->today();
    EXPECT_NEAR(today.goodSeconds, upright, 1.0);
    EXPECT_NEAR(today.slouchSeconds, slouched, 1.0);
    EXPECT_EQ(today.nudges, 1);

    // Shutdown saves; the file reads back as the record in memory.
    monitor->shutdown();
    pipeline.waitUntilIdle();
    const LoadResult reloaded = LocalStore(deps.dataFile).load();
    ASSERT_TRUE(reloaded.ok()) << reloaded.error.toStdString();
    EXPECT_EQ(*reloaded.data, monitor->data());
    EXPECT_TRUE(reloaded.data->monitoringEnabled);
    EXPECT_EQ(reloaded.data->days.size(), 1u);

    // The next launch restores the calibration for the same camera.
    monitor.reset();
    flush();
    FakeCameraControl otherRun;
    deps.camera = &otherRun;
    PostureMonitor next(deps);
    EXPECT_TRUE(next.isCalibrated());
    std::cout << "frames " << timeline.str() << "; reminders at " << nudgeFrames.size()
              << " frame(s), first "
              << (nudgeFrames.empty() ? -1L : static_cast<long>(nudgeFrames.front()))
              << "; upright " << today.goodSeconds << " s of " << upright << ", slouched "
              << today.slouchSeconds << " s of " << slouched << "\n";
}

}  // namespace
}  // namespace vertavo::testing
