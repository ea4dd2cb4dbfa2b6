#include "camera/file_capture_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "camera/camera_pipeline.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;

// A folder that removes itself.
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vertavo-file-session-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Records the blue value of each frame it is shown, and always finds one face.
class ColourDetector final : public FaceDetector {
  public:
    struct Log {
        std::mutex mutex;
        std::vector<int> blues;
    };
    explicit ColourDetector(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    [[nodiscard]] std::string name() const override { return "colour"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& frame) override {
        std::lock_guard lock(log_->mutex);
        log_->blues.push_back(frame.at<cv::Vec3b>(0, 0)[0]);
        return FaceDetectionResult::found({FaceObservation{0.9F, {0.4, 0.3, 0.2, 0.2}, 0.0}});
    }

  private:
    std::shared_ptr<Log> log_;
};

cv::Mat solid(int blue) {
    return {48, 64, CV_8UC3, cv::Scalar(blue, 100, 50)};
}

struct Reading {
    double uptime;
    WallTime wall;
    std::int64_t generation;
};

// Runs a session through the real pipeline and records what came out.
struct Replay {
    explicit Replay(std::shared_ptr<FileCaptureSession> s) : session(std::move(s)) {
        pipeline = std::make_unique<CameraPipeline>(
            session->devices(), session,
            [log = log] { return std::make_unique<ColourDetector>(log); }, session->clock());
        pipeline->setOnSample([this](const PoseMeasurement&, std::int64_t g) {
            std::lock_guard lock(mutex);
            readings.push_back({session->clock()->uptime(), session->clock()->now(), g});
        });
        pipeline->setOnStatus(
            [this](std::optional<std::string> e, std::optional<std::string> id, std::int64_t) {
                std::lock_guard lock(mutex);
                statuses.push_back(e ? "error: " + *e : "ok: " + id.value_or("?"));
            });
    }
    std::vector<double> uptimes() {
        std::lock_guard lock(mutex);
        std::vector<double> out;
        for (const auto& r : readings) {
            out.push_back(r.uptime);
        }
        return out;
    }
    std::vector<int> blues() {
        std::lock_guard lock(log->mutex);
        return log->blues;
    }

    std::shared_ptr<FileCaptureSession> session;
    std::shared_ptr<ColourDetector::Log> log = std::make_shared<ColourDetector::Log>();
    std::unique_ptr<CameraPipeline> pipeline;
    std::mutex mutex;
    std::vector<Reading> readings;
    std::vector<std::string> statuses;
};

// Free pacing: start, then wait for the end of the input.
void runToEnd(FileCaptureSession::Options options, Replay*& replay, std::unique_ptr<Replay>& owner,
              double interval) {
    auto ended = std::make_shared<std::promise<void>>();
    options.onEnd = [ended] { ended->set_value(); };
    std::string error;
    auto session = FileCaptureSession::create(std::move(options), error);
    ASSERT_TRUE(session) << error;
    owner = std::make_unique<Replay>(session);
    replay = owner.get();
    replay->pipeline->start(1, interval);
    ASSERT_EQ(ended->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    replay->pipeline->waitUntilIdle();
}

TEST(FileCaptureSessionTest, FolderFramesComeInNameOrderAtTheGivenRateWithTheirFrameTime) {
    TempDir dir;
    cv::imwrite((dir.path / "b.png").string(), solid(20));
    cv::imwrite((dir.path / "a.png").string(), solid(10));
    cv::imwrite((dir.path / "10.png").string(), solid(5));
    cv::imwrite((dir.path / "c.JPG").string(), solid(30));
    std::ofstream(dir.path / "notes.txt") << "not an image";
    fs::create_directory(dir.path / "sub.png");  // a folder is not a frame

    Replay* replay = nullptr;
    std::unique_ptr<Replay> owner;
    runToEnd({.source = dir.path, .startUptime = 100.0, .startWall = 5000.0}, replay, owner, 0.0);
    EXPECT_EQ(replay->uptimes(), (std::vector<double>{100.0, 100.5, 101.0, 101.5}));  // 2 fps
    ASSERT_EQ(replay->readings.size(), 4U);
    EXPECT_EQ(replay->readings[3].wall, 5001.5);
    const auto blues = replay->blues();
    ASSERT_EQ(blues.size(), 4U);
    EXPECT_EQ(blues[0], 5);
    EXPECT_EQ(blues[1], 10);
    EXPECT_EQ(blues[2], 20);
    EXPECT_NEAR(blues[3], 30, 3);  // JPEG
    EXPECT_EQ(replay->statuses,
              (std::vector<std::string>{"ok: file:" + dir.path.filename().string()}));
}

TEST(FileCaptureSessionTest, ThePipelineThrottlesOnFrameTimeAndABadImageUsesItsSlot) {
    TempDir dir;
    for (int i = 0; i < 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.png", i);
        if (i == 5) {
            std::ofstream(dir.path / name) << "damaged";  // admitted at 0.5 s, holds no image
        } else {
            cv::imwrite((dir.path / name).string(), solid(i));
        }
    }
    Replay* replay = nullptr;
    std::unique_ptr<Replay> owner;
    runToEnd({.source = dir.path, .fps = 10.0}, replay, owner, 0.5);
    EXPECT_EQ(replay->blues(), (std::vector<int>{0, 10}));  // frames at 0 s and 1.0 s
}

TEST(FileCaptureSessionTest, VideoFramesAreGrabbedAndOnlyAdmittedOnesDecoded) {
    TempDir dir;
    const fs::path video = dir.path / "clip.avi";
    {
        cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 5.0,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 6; ++i) {
            writer.write(solid(40 * i));
        }
    }
    Replay* replay = nullptr;
    std::unique_ptr<Replay> owner;
    runToEnd({.source = video}, replay, owner, 0.4);
    EXPECT_EQ(replay->session->fps(), 5.0);
    const auto times = replay->uptimes();
    ASSERT_EQ(times.size(), 3U);  // frames at 0, 0.4 and 0.8 s of 0 .. 1.0 s
    EXPECT_DOUBLE_EQ(times[1], 0.4);
    EXPECT_DOUBLE_EQ(times[2], 0.8);
    const auto blues = replay->blues();
    ASSERT_EQ(blues.size(), 3U);
    EXPECT_NEAR(blues[0], 0, 6);
    EXPECT_NEAR(blues[1], 80, 6);
    EXPECT_NEAR(blues[2], 160, 6);
}

TEST(FileCaptureSessionTest, ManualPacingDeliversOnlyWhenAskedAndOnlyWhileRunning) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        cv::imwrite((dir.path / ("f" + std::to_string(i) + ".png")).string(), solid(i + 1));
    }
    int ends = 0;
    std::string error;
    auto session = FileCaptureSession::create({.source = dir.path,
                                               .pacing = FileCaptureSession::Pacing::manual,
                                               .uniqueId = "cam-file",
                                               .onEnd = [&ends] { ++ends; }},
                                              error);
    ASSERT_TRUE(session) << error;
    EXPECT_EQ(session->frameCount(), 3U);
    Replay replay(session);
    CameraQueue& queue = replay.pipeline->queue();

    replay.pipeline->start(1, 0.0);
    session->deliverNext(queue);
    replay.pipeline->stop(2);
    session->deliverNext(queue);  // stopped: nothing delivered, nothing used up
    replay.pipeline->start(3, 0.0);
    session->deliverNext(queue, 5);  // two frames left, then the end, reported once
    replay.pipeline->waitUntilIdle();

    EXPECT_EQ(replay.blues(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(replay.uptimes(), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(replay.readings[1].generation, 3);
    EXPECT_EQ(replay.statuses, (std::vector<std::string>{"ok: cam-file", "ok: cam-file"}));
    EXPECT_EQ(ends, 1);
}

TEST(FileCaptureSessionTest, UnreadableInputGivesAClearError) {
    TempDir dir;
    fs::create_directory(dir.path / "empty");
    std::ofstream(dir.path / "empty" / "readme.txt") << "no pictures";
    std::ofstream(dir.path / "fake.mp4") << "this is not a video";
    struct Case {
        FileCaptureSession::Options options;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {{.source = dir.path / "missing"}, "no such file or folder"},
        {{.source = dir.path / "empty"}, "No images in"},
        {{.source = dir.path / "fake.mp4"}, "fake.mp4"},
        {{.source = dir.path / "empty", .fps = 0.0}, "frame rate"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(FileCaptureSession::create(c.options, error), nullptr) << c.options.source;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vertavo
