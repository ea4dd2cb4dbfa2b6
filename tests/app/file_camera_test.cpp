// A file as the camera, in real time: frames at their due times on the real clock, late ones
// skipped, and at the end the camera goes as an unplugged one does.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "camera/camera_error.h"
#include "camera/camera_pipeline.h"
#include "camera/camera_queue.h"
#include "camera/file_capture_session.h"
#include "fakes/fake_clock.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;
using testing::FakeClock;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vertavo-file-camera-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Frames 1..count, frame i being i pixels wide, so a sink can tell which one it saw.
fs::path framesFolder(const TempDir& dir, int count) {
    fs::path folder = dir.path / "frames";
    fs::create_directories(folder);
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.png", i);
        cv::imwrite((folder / name).string(), cv::Mat(4, i, CV_8UC3, cv::Scalar(10, 20, 30)));
    }
    return folder;
}

// Records the width of every delivered frame; thread-safe.
class WidthSink final : public CaptureFrameSink {
  public:
    void captureOutput(CaptureFrame& frame) override {
        const int width = frame.image().cols;
        std::lock_guard lock(mutex);
        widths.push_back(width);
        changed.notify_all();
    }
    std::vector<int> seen() {
        std::lock_guard lock(mutex);
        return widths;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> widths;
};

TEST(FileCameraPacingTest, TheFrameDueIsTheLastWhoseTimeHasCome) {
    struct Row {
        double now;
        std::optional<std::size_t> due;
    };
    const Row rows[] = {
        {9.99, std::nullopt}, {10.0, 0},   {10.0 + 0.9 / 15, 0}, {10.0 + 1.0 / 15, 1}, {10.5, 7},
        {11.0, 15},           {70.0, 900},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FileCaptureSession::frameDue(10.0, row.now, 15.0), row.due) << row.now;
    }
}

TEST(FileCameraPacingTest, ACameraAskedForFewerFramesDeliversEveryNthAtLeastAsOftenAsAsked) {
    struct Row {
        double fps;
        std::optional<double> asked;
        std::size_t step;
    };
    const Row rows[] = {{15, 5, 3},
                        {30, 5, 6},
                        {12, 5, 2},
                        {5, 5, 1},
                        {2, 5, 1},
                        {15, {}, 1},
                        {15, 0, 1},
                        {15, -5, 1},
                        {15, 1e9, 1},
                        {1e6, 5, 200000},
                        {15, std::numeric_limits<double>::infinity(), 1}};
    for (const Row& row : rows) {
        EXPECT_EQ(FileCaptureSession::deliveryStep(row.fps, row.asked), row.step)
            << row.fps << " asked " << row.asked.value_or(-1);
    }
}

class FileCameraTest : public ::testing::Test {
  protected:
    std::shared_ptr<FileCaptureSession> open(FileCaptureSession::Pacing pacing,
                                             std::shared_ptr<const Clock> clock, double fps,
                                             std::optional<double> deliveryFps = {}) {
        std::string error;
        auto session = FileCaptureSession::create({.source = framesFolder(dir, 6),
                                                   .fps = fps,
                                                   .pacing = pacing,
                                                   .realClock = std::move(clock),
                                                   .deliveryFps = deliveryFps},
                                                  error);
        EXPECT_NE(session, nullptr) << error;
        return session;
    }

    // Opens and starts the session on the queue, as the pipeline does.
    void start(FileCaptureSession& session) {
        onQueue([&] {
            auto device = session.devices()->defaultVideoDevice();
            EXPECT_EQ(session.open(device, {&sink, &queue}), std::nullopt);
            session.subscribeToInterruptions([this](CaptureSession::Interruption kind) {
                std::lock_guard lock(sink.mutex);
                interruptions.push_back(kind);
                sink.changed.notify_all();
            });
            EXPECT_EQ(session.startStreaming(), CaptureSession::StartResult::streaming);
        });
    }
    template <typename F>
    void onQueue(F work) {
        queue.post(work);
        queue.waitUntilIdle();
    }
    bool deliverDue(FileCaptureSession& session) {
        bool more = false;
        onQueue([&] { more = session.deliverDue(); });
        return more;
    }

    TempDir dir;
    CameraQueue queue;
    WidthSink sink;
    std::vector<CaptureSession::Interruption> interruptions;
};

TEST_F(FileCameraTest, FramesComeAtTheirTimesLateOnesAreSkippedAndTheEndIsAnUnplug) {
    auto clock = std::make_shared<FakeClock>();
    auto session = open(FileCaptureSession::Pacing::manual, clock, 10.0);
    ASSERT_TRUE(session);
    start(*session);

    EXPECT_TRUE(deliverDue(*session));
    EXPECT_TRUE(deliverDue(*session));  // frame 1 is not due yet
    EXPECT_EQ(sink.seen(), std::vector<int>{1});
    clock->advance(0.1);
    deliverDue(*session);
    clock->advance(0.35);  // frames 2 and 3 went by while the queue was busy
    deliverDue(*session);
    EXPECT_EQ(sink.seen(), (std::vector<int>{1, 2, 5}));

    // A pause does not eat the frames: the next one is due as the camera comes back.
    onQueue([&] { session->stopStreaming(); });
    clock->advance(30);
    onQueue([&] { session->startStreaming(); });
    deliverDue(*session);
    EXPECT_EQ(sink.seen(), (std::vector<int>{1, 2, 5, 6}));
    EXPECT_TRUE(interruptions.empty());

    clock->advance(0.1);
    EXPECT_FALSE(deliverDue(*session));
    EXPECT_EQ(interruptions,
              std::vector<CaptureSession::Interruption>{CaptureSession::Interruption::unplugged});
    EXPECT_FALSE(session->isStreaming());
    EXPECT_FALSE(session->devices()->defaultVideoDevice()->isConnected());
    EXPECT_EQ(session->endMessage(), "The file camera reached its last frame.");
}

// A video cut short ends before the frame count its header states: the file camera names the
// frame it could not read rather than claim the end.
TEST_F(FileCameraTest, AVideoCutShortSaysWhichFrameItCouldNotRead) {
    const fs::path video = dir.path / "cut.avi";
    {
        cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                               cv::Size(64, 48));
        if (!writer.isOpened()) {
            GTEST_SKIP() << "OpenCV here cannot write MJPG video";
        }
        for (int i = 0; i < 10; ++i) {
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(20 * i, 100, 200)));
        }
    }
    // Cut inside the sixth frame's chunk.
    std::string bytes;
    {
        std::ifstream in(video, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t chunk = 0;
    for (int frame = 0; frame < 6 && chunk != std::string::npos; ++frame) {
        chunk = bytes.find("00dc", chunk + 1);
    }
    ASSERT_NE(chunk, std::string::npos);
    fs::resize_file(video, chunk + 20);
    auto clock = std::make_shared<FakeClock>();
    std::string error;
    auto session = FileCaptureSession::create({.source = video,
                                               .fps = 10.0,
                                               .pacing = FileCaptureSession::Pacing::manual,
                                               .realClock = clock},
                                              error);
    ASSERT_TRUE(session) << error;
    start(*session);
    int steps = 0;
    while (deliverDue(*session) && steps++ < 20) {
        clock->advance(0.1);
    }
    const std::size_t seen = sink.seen().size();
    ASSERT_GT(seen, 0U);
    ASSERT_LT(seen, 9U);
    EXPECT_EQ(session->endMessage(),
              "The file camera could not read frame " + std::to_string(seen + 1) + ".");
}

// Asked for half its rate, the camera delivers the even frames only, each at its own time; one
// that went by while the queue was busy is skipped like any late frame.
TEST_F(FileCameraTest, ACameraAskedForALowerRateDeliversOnlyTheFramesOfThatRate) {
    auto clock = std::make_shared<FakeClock>();
    auto session = open(FileCaptureSession::Pacing::manual, clock, 10.0, 5.0);
    ASSERT_TRUE(session);
    start(*session);
    for (const double step : {0.0, 0.1, 0.1, 0.25, 0.1}) {
        clock->advance(step);
        EXPECT_TRUE(deliverDue(*session));
    }
    // At 0; 0.1 (frame 1 is not one of the camera's: nothing); 0.2; 0.45 (frame 4, frame 3 passed
    // over); 0.55 (nothing).
    EXPECT_EQ(sink.seen(), (std::vector<int>{1, 3, 5}));
    clock->advance(0.1);  // frame 6 would be due: the end
    EXPECT_FALSE(deliverDue(*session));
}

// The helper thread on the real clock, through the real pipeline: the camera starts, frames
// flow at their pace (never faster), and at the end the pipeline hears what an unplug sounds
// like, told in the file camera's own words; the gone camera does not start again.
TEST_F(FileCameraTest, TheRealPipelineSeesTheEndAsAnUnpluggedCamera) {
    const auto clock = std::make_shared<SystemClock>();
    const double fps = 20;
    auto session = open(FileCaptureSession::Pacing::realTime, clock, fps);
    ASSERT_TRUE(session);

    struct Status {
        std::optional<std::string> error;
        std::optional<std::string> id;
        std::int64_t generation;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Status> statuses;
    CameraPipeline pipeline(session->devices(), session, nullptr, clock);
    pipeline.setOnStatus([&](auto error, auto id, std::int64_t generation) {
        std::lock_guard lock(mutex);
        statuses.push_back({std::move(error), std::move(id), generation});
        changed.notify_all();
    });
    const auto waitForStatuses = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return statuses.size() >= count; });
    };
    const auto started = std::chrono::steady_clock::now();
    pipeline.start(1, 0.01);
    ASSERT_TRUE(waitForStatuses(2));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(elapsed, 5 / fps) << "six frames at 20 per second take at least 0.25 s";
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(statuses[0].error, std::nullopt);
        EXPECT_EQ(statuses[0].id, "file:frames");
        EXPECT_EQ(statuses[1].error, "The file camera reached its last frame.");
        EXPECT_EQ(statuses[1].generation, 1);
    }
    pipeline.start(2, 0.01);
    ASSERT_TRUE(waitForStatuses(3));
    std::lock_guard lock(mutex);
    EXPECT_EQ(statuses[2].error, "The file camera reached its last frame.");
    EXPECT_EQ(statuses[2].generation, 2);
}

TEST(FileCameraOptionsTest, RealTimePacingNeedsAClock) {
    TempDir dir;
    std::string error;
    EXPECT_EQ(FileCaptureSession::create(
                  {.source = framesFolder(dir, 1), .pacing = FileCaptureSession::Pacing::realTime},
                  error),
              nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vertavo
