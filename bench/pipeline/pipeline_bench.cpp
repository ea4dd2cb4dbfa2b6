// What a frame costs the camera queue when the throttle skips it, measured on the queue itself:
// the delivery into the pipeline with a 640x480 YUYV camera buffer that is never converted. For
// scale, the conversions an admitted frame pays (YUYV to BGR, MJPEG decode) are measured too.
// The two V4L2 ioctls (dequeue, requeue) of a real camera come on top of the skip and need a
// camera to measure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "camera/camera_pipeline.h"
#include "platform/linux/proc_camera_users.h"
#include "platform/linux/v4l2_camera_sharing.h"
#include "platform/linux/v4l2_frame.h"

namespace {

using namespace vertavo;

class BenchDevice final : public CaptureDevice {
  public:
    [[nodiscard]] std::string uniqueId() const override { return "bench"; }
    [[nodiscard]] bool isConnected() const override { return true; }
    [[nodiscard]] bool isInUseByAnotherApplication() const override { return false; }
    [[nodiscard]] std::filesystem::path path() const override { return {}; }
};

class BenchDevices final : public CaptureDeviceProvider {
  public:
    [[nodiscard]] std::shared_ptr<CaptureDevice> defaultVideoDevice() const override {
        return device_;
    }

  private:
    std::shared_ptr<CaptureDevice> device_ = std::make_shared<BenchDevice>();
};

// A session that streams at once and lets the benchmark feed the target's sink on the queue.
class BenchSession final : public CaptureSession {
  public:
    std::optional<CameraError> open(const std::shared_ptr<CaptureDevice>& device,
                                    FrameTarget target) override {
        opened = device;
        sink = target.sink;
        return std::nullopt;
    }
    [[nodiscard]] std::shared_ptr<CaptureDevice> openedDevice() const override { return opened; }
    void close() override {
        opened.reset();
        sink = nullptr;
    }
    StartResult startStreaming() override {
        streaming = true;
        return StartResult::streaming;
    }
    void stopStreaming() override { streaming = false; }
    [[nodiscard]] bool isStreaming() const override { return streaming; }
    SubscriptionToken subscribeToInterruptions(InterruptionHandler) override { return 1; }
    void unsubscribe(SubscriptionToken) override {}

    // Camera queue only.
    std::shared_ptr<CaptureDevice> opened;
    CaptureFrameSink* sink = nullptr;
    bool streaming = false;
};

// Counts analysed frames; finds nothing.
class NullDetector final : public FaceDetector {
  public:
    [[nodiscard]] std::string name() const override { return "null"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat&) override { return {}; }
};

const V4l2Format kYuyv{V4L2_PIX_FMT_YUYV, 640, 480, 1280};

std::vector<std::uint8_t> yuyvBuffer() {
    return std::vector<std::uint8_t>(640 * 480 * 2, 128);
}

// Frames delivered on the camera queue in batches; only the time on the queue is counted.
void BM_SkippedFrame(benchmark::State& state) {
    auto session = std::make_shared<BenchSession>();
    CameraPipeline pipeline(
        std::make_shared<BenchDevices>(), session, [] { return std::make_unique<NullDetector>(); },
        std::make_shared<SystemClock>());
    // An interval far beyond the run: the first frame is admitted, every later one skipped.
    pipeline.start(1, 1e9);
    const auto buffer = yuyvBuffer();
    const auto batch = static_cast<int>(state.range(0));
    pipeline.queue().post([&] {
        V4l2Frame first(kYuyv, buffer.data(), buffer.size());
        session->sink->captureOutput(first);
    });
    pipeline.waitUntilIdle();

    for (auto _ : state) {
        double seconds = 0;
        pipeline.queue().post([&] {
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < batch; ++i) {
                V4l2Frame frame(kYuyv, buffer.data(), buffer.size());
                session->sink->captureOutput(frame);
            }
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        });
        pipeline.waitUntilIdle();
        state.SetIterationTime(seconds);
    }
    // Seconds per skipped frame (time of the batches over the frames in them).
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * batch,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("batches of skipped frames on the camera queue");
}
BENCHMARK(BM_SkippedFrame)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// For scale: the conversion an admitted 640x480 frame pays before detection.
void BM_AdmittedConversionYuyv(benchmark::State& state) {
    const auto buffer = yuyvBuffer();
    for (auto _ : state) {
        V4l2Frame frame(kYuyv, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(frame.image().data);
    }
}
BENCHMARK(BM_AdmittedConversionYuyv)->Unit(benchmark::kMicrosecond);

void BM_AdmittedConversionMjpeg(benchmark::State& state) {
    cv::Mat picture(480, 640, CV_8UC3);
    cv::randu(picture, 0, 255);
    cv::GaussianBlur(picture, picture, cv::Size(9, 9), 0);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", picture, jpeg);
    const V4l2Format mjpeg{V4L2_PIX_FMT_MJPEG, 640, 480, 0};
    for (auto _ : state) {
        V4l2Frame frame(mjpeg, jpeg.data(), jpeg.size());
        benchmark::DoNotOptimize(frame.image().data);
    }
}
BENCHMARK(BM_AdmittedConversionMjpeg)->Unit(benchmark::kMicrosecond);

// The monitor's once-a-second "in use by another application" question: a look at the last
// activity the node watch saw and one REQBUFS 0 on our idle handle. Without a camera here the
// handle is the null device (the ioctl is refused, at the cost of the system call).
void BM_InUseByAnotherApplication(benchmark::State& state) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    V4l2CameraSharing sharing(V4l2Io::system(), std::make_shared<SystemClock>());
    sharing.setIdleHandle("/dev/video0", fd);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sharing.inUseByAnotherApplication("/dev/video0"));
    }
    ::close(fd);
}
BENCHMARK(BM_InUseByAnotherApplication)->Unit(benchmark::kMicrosecond);

// Who holds the camera: one pass over this machine's /proc/*/fd, made only when the camera is
// first found held.
void BM_CameraHolders(benchmark::State& state) {
    std::size_t processes = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
         it.increment(ec)) {
        processes +=
            std::isdigit(static_cast<unsigned char>(it->path().filename().string()[0])) ? 1 : 0;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cameraHolders("/proc", "/dev/null", ::getpid()));
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_CameraHolders)->Unit(benchmark::kMicrosecond);

}  // namespace
