// CPU per analysed 640x480 frame: the tracking detector, BlazeFace on every whole frame and the
// Haar fallback on the same frames in one run, then the ratios; and what converting a camera
// frame costs. One thread, as the detectors run.
#include <benchmark/benchmark.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/face_detector_factory.h"
#include "camera/frame_analysis.h"
#include "camera/haar_face_detector.h"
#include "camera/jpeg_frame.h"
#include "camera/tracking_face_detector.h"
#include "camera/yuyv_frame.h"
#include "platform/linux/installed_paths.h"
#include "platform/linux/v4l2_frame.h"
#include "support/face_sequence.h"
#include "support/yuyv_packing.h"

namespace {

using vertavo::FaceDetectorKind;
using vertavo::testing::FaceSequenceComposer;
using vertavo::testing::FaceSequenceOptions;

// A still head: 120 jittered upright frames of one photo, as while monitoring.
const std::vector<cv::Mat>& stillFrames() {
    static const std::vector<cv::Mat> frames = [] {
        FaceSequenceOptions options;
        options.uprightFrames = 120;
        options.slouchedFrames = 0;
        options.recoveredFrames = 0;
        std::vector<cv::Mat> out;
        for (auto& f : FaceSequenceComposer::uprightSlouchUpright(options).frames) {
            out.push_back(f.image);
        }
        return out;
    }();
    return frames;
}

// Both frontal photos, each upright, slouched in one jump and upright again: 120 frames with
// four sudden moves and a change of person, so the tracker has to find faces again.
const std::vector<cv::Mat>& movingFrames() {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        for (const char* photo : {"astronaut.png", "grace_hopper.jpg"}) {
            FaceSequenceOptions options;
            options.photo = photo;
            options.uprightFrames = 30;
            options.slouchedFrames = 15;
            options.recoveredFrames = 15;
            for (auto& f : FaceSequenceComposer::uprightSlouchUpright(options).frames) {
                out.push_back(f.image);
            }
        }
        return out;
    }();
    return frames;
}

const std::vector<cv::Mat>& emptyFrames() {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        cv::RNG rng(3);
        for (int i = 0; i < 20; ++i) {
            cv::Mat frame(480, 640, CV_8UC3);
            rng.fill(frame, cv::RNG::UNIFORM, cv::Scalar::all(60), cv::Scalar::all(190));
            cv::GaussianBlur(frame, frame, {0, 0}, 6);
            out.push_back(frame);
        }
        return out;
    }();
    return frames;
}

const char* wantedName(FaceDetectorKind kind) {
    switch (kind) {
        case FaceDetectorKind::tracking:
            return "blazeface-tracking";
        case FaceDetectorKind::blazeFace:
            return "blazeface";
        case FaceDetectorKind::haar:
            return "haar";
    }
    return "";
}

// One reading per frame, cycling through the frames; `interval` is the sampling interval the
// tracker is told (its looks come once per 10 s of frame time).
void detect(benchmark::State& state, FaceDetectorKind kind, const std::vector<cv::Mat>& (*input)(),
            double interval) {
    const auto choice = vertavo::makeFaceDetector(kind, vertavo::installedModelDirectory(),
                                                  vertavo::HaarFaceDetector::loadDefault);
    if (choice.detector->name() != wantedName(kind)) {
        state.SkipWithError(choice.description.c_str());
        return;
    }
    const auto& frames = input();
    choice.detector->beginRun(interval);
    std::size_t i = 0;
    std::size_t readings = 0;
    for (auto _ : state) {
        const auto m = vertavo::FrameAnalysis::analyze(*choice.detector, frames[i]);
        readings += m.ratio.has_value() ? 1 : 0;
        benchmark::DoNotOptimize(m);
        i = (i + 1) % frames.size();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["readings"] = benchmark::Counter(static_cast<double>(readings) / n);
    if (const auto* tracker = dynamic_cast<vertavo::TrackingFaceDetector*>(choice.detector.get())) {
        const auto& w = tracker->work();
        // Per 100 readings.
        state.counters["backRuns%"] = benchmark::Counter(100.0 * w.backFrameRuns / n);
        state.counters["refinds%"] = benchmark::Counter(100.0 * w.acquisitions / n);
        state.counters["frontFull%"] = benchmark::Counter(100.0 * w.frontFrameRuns / n);
        state.counters["recentres%"] = benchmark::Counter(100.0 * w.recentres / n);
    }
}

// How the cadence benchmark hands a reading its frame: the picture in memory, or the camera's
// bytes of it, Motion JPEG or YUYV, which the detector's requests decode or convert.
enum class FrameBytes { picture, mjpeg, yuyv };

// The still frames as a camera sends them: JPEG (quality 85) or packed YUYV 4:2:2.
const std::vector<std::vector<std::uint8_t>>& stillBytes(FrameBytes kind) {
    static const auto encoded = [] {
        std::map<FrameBytes, std::vector<std::vector<std::uint8_t>>> out;
        for (const cv::Mat& bgr : stillFrames()) {
            std::vector<std::uint8_t> jpeg;
            cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
            out[FrameBytes::mjpeg].push_back(std::move(jpeg));
            out[FrameBytes::yuyv].push_back(vertavo::testing::packYuyv(bgr));
        }
        return out;
    }();
    return encoded.at(kind);
}

// The same, but at the monitoring cadence: the benchmark idles half a second (untimed) before
// each reading, as the program does, so the caches and the core have cooled down and the
// reading pays what it costs the program. With a camera's bytes the reading includes the
// decoding or conversion of what the detector asks for.
void detectAtCadence(benchmark::State& state, FaceDetectorKind kind,
                     const std::vector<cv::Mat>& (*input)(), FrameBytes bytes) {
    const auto choice = vertavo::makeFaceDetector(kind, vertavo::installedModelDirectory(),
                                                  vertavo::HaarFaceDetector::loadDefault);
    if (choice.detector->name() != wantedName(kind)) {
        state.SkipWithError(choice.description.c_str());
        return;
    }
    const auto& frames = input();
    if (bytes != FrameBytes::picture) {
        (void)stillBytes(bytes);  // encoded before the clock runs
    }
    choice.detector->beginRun(0.5);
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.ResumeTiming();
        if (bytes == FrameBytes::picture) {
            const auto m = vertavo::FrameAnalysis::analyze(*choice.detector, frames[i]);
            benchmark::DoNotOptimize(m);
        } else {
            const std::vector<std::uint8_t>& data = stillBytes(bytes)[i];
            const cv::Size size = frames[i].size();
            std::optional<vertavo::JpegFrame> jpeg;
            std::optional<vertavo::YuyvFrame> yuyv;
            if (bytes == FrameBytes::mjpeg) {
                jpeg.emplace(data.data(), data.size());
            } else {
                yuyv.emplace(vertavo::YuyvLayout{size.width, size.height, 0}, data.data(),
                             data.size());
            }
            vertavo::CaptureFrame& frame =
                jpeg ? static_cast<vertavo::CaptureFrame&>(*jpeg) : *yuyv;
            const auto m = vertavo::FrameAnalysis::analyze(*choice.detector, frame);
            if (!m) {
                state.SkipWithError("the frame gave no picture");
                return;
            }
            benchmark::DoNotOptimize(m);
        }
        i = (i + 1) % frames.size();
    }
}

constexpr double monitoring = 0.5;
// So rare a look that the crop path alone is measured.
constexpr double cropOnly = 0.0001;

BENCHMARK_CAPTURE(detect, tracking_still, FaceDetectorKind::tracking, stillFrames, monitoring)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, tracking_still_crop_only, FaceDetectorKind::tracking, stillFrames,
                  cropOnly)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, full256_still, FaceDetectorKind::blazeFace, stillFrames, monitoring)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, haar_still, FaceDetectorKind::haar, stillFrames, monitoring)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, tracking_moving, FaceDetectorKind::tracking, movingFrames, monitoring)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, full256_moving, FaceDetectorKind::blazeFace, movingFrames, monitoring)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, haar_moving, FaceDetectorKind::haar, movingFrames, monitoring)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, tracking_empty_room, FaceDetectorKind::tracking, emptyFrames, monitoring)
    ->Unit(benchmark::kMillisecond);
// 40 readings, 20 s of idling: two whole-frame looks among them, as in 20 s of monitoring.
BENCHMARK_CAPTURE(detectAtCadence, tracking_still_at_cadence, FaceDetectorKind::tracking,
                  stillFrames, FrameBytes::picture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
// The same from the camera's bytes of each frame, in both of its formats.
BENCHMARK_CAPTURE(detectAtCadence, tracking_still_at_cadence_mjpeg, FaceDetectorKind::tracking,
                  stillFrames, FrameBytes::mjpeg)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(detectAtCadence, tracking_still_at_cadence_yuyv, FaceDetectorKind::tracking,
                  stillFrames, FrameBytes::yuyv)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// Camera frame conversions, as the frames make them: YUYV and Motion JPEG, the whole picture
// (the preview), the crop the tracker reads (a 176-pixel square around the face), and the whole
// picture at half size (the "back" model's whole-frame look) and at a quarter (the "front"
// model's search for a lost face). OpenCV's own JPEG decoding, which the program no longer uses,
// for comparison.
const cv::Mat& yuyvFrame() {
    static const cv::Mat yuyv = [] {
        cv::Mat bgr = stillFrames().front();
        cv::Mat yuv;
        cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
        // Packed 4:2:2: Y0 U Y1 V per pixel pair.
        cv::Mat packed(bgr.rows, bgr.cols, CV_8UC2);
        for (int y = 0; y < bgr.rows; ++y) {
            for (int x = 0; x < bgr.cols; x += 2) {
                const auto a = yuv.at<cv::Vec3b>(y, x);
                const auto b = yuv.at<cv::Vec3b>(y, x + 1);
                packed.at<cv::Vec2b>(y, x) = {a[0], a[1]};
                packed.at<cv::Vec2b>(y, x + 1) = {b[0], a[2]};
            }
        }
        return packed;
    }();
    return yuyv;
}

const std::vector<std::uint8_t>& jpegFrame() {
    static const std::vector<std::uint8_t> jpeg = [] {
        std::vector<std::uint8_t> out;
        cv::imencode(".jpg", stillFrames().front(), out, {cv::IMWRITE_JPEG_QUALITY, 85});
        return out;
    }();
    return jpeg;
}

// What a frame is asked for: the whole picture, or an area at a reduction.
struct Ask {
    bool whole;
    cv::Rect area;
    int reduction;
};
const Ask kWhole{true, {}, 1};
const Ask kCrop{false, {228, 40, 176, 176}, 1};
const Ask kHalf{false, {0, 0, 320, 240}, 2};
const Ask kQuarter{false, {0, 0, 160, 120}, 4};

void read(benchmark::State& state, vertavo::CaptureFrame& frame, const Ask& ask) {
    const cv::Mat m = ask.whole ? frame.image() : frame.region(ask.area, ask.reduction);
    if (m.empty()) {
        state.SkipWithError("the frame gave no pixels");
    }
    benchmark::DoNotOptimize(m.data);
}

void yuyv(benchmark::State& state, Ask ask) {
    const cv::Mat& packed = yuyvFrame();
    const vertavo::V4l2Format format{V4L2_PIX_FMT_YUYV, packed.cols, packed.rows,
                                     static_cast<int>(packed.step)};
    for (auto _ : state) {
        vertavo::V4l2Frame frame(format, packed.data, packed.total() * packed.elemSize());
        read(state, frame, ask);
    }
}

void mjpeg(benchmark::State& state, Ask ask) {
    const std::vector<std::uint8_t>& jpeg = jpegFrame();
    const vertavo::V4l2Format format{V4L2_PIX_FMT_MJPEG, 640, 480, 0};
    for (auto _ : state) {
        vertavo::V4l2Frame frame(format, jpeg.data(), jpeg.size());
        read(state, frame, ask);
    }
}

void opencvJpeg(benchmark::State& state, int flags) {
    const cv::Mat jpeg(jpegFrame(), false);
    for (auto _ : state) {
        cv::Mat bgr = cv::imdecode(jpeg, flags);
        benchmark::DoNotOptimize(bgr.data);
    }
}

BENCHMARK_CAPTURE(yuyv, conversion_yuyv_whole, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(yuyv, conversion_yuyv_crop, kCrop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(yuyv, conversion_yuyv_half, kHalf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(yuyv, conversion_yuyv_quarter, kQuarter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mjpeg, conversion_mjpeg_whole, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mjpeg, conversion_mjpeg_crop, kCrop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mjpeg, conversion_mjpeg_half, kHalf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mjpeg, conversion_mjpeg_quarter, kQuarter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(opencvJpeg, conversion_opencv_imdecode_whole, cv::IMREAD_COLOR)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(opencvJpeg, conversion_opencv_imdecode_half, cv::IMREAD_REDUCED_COLOR_2)
    ->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps each benchmark's CPU time for the ratios: the median
// of the repetitions when --benchmark_repetitions asks for several (a shared machine's load
// comes and goes), otherwise the one run.
class RatioReporter final : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so a saved table reads cleanly.
    RatioReporter()
        : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    cpu[name] = run.GetAdjustedCPUTime();
                    medians.insert(name);
                }
            } else if (medians.count(name) == 0) {
                cpu[name] = run.GetAdjustedCPUTime();
            }
        }
    }
    std::map<std::string, double> cpu;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark's CPU time by its name after the function's ("tracking_still").
    auto find = [&](const std::string& name) -> std::optional<double> {
        for (const auto& [key, cpu] : reporter.cpu) {
            const auto slash = key.find('/');
            if (slash != std::string::npos && (key.substr(slash + 1) == name ||
                                               key.substr(slash + 1).rfind(name + "/", 0) == 0)) {
                return cpu;
            }
        }
        return std::nullopt;
    };
    auto ratio = [&](const char* a, const char* b) {
        const auto x = find(a);
        const auto y = find(b);
        if (x && y && *x > 0) {
            std::printf("%-26s %6.1fx cheaper than %s\n", a, *y / *x, b);
        }
    };
    std::printf("\nCPU per analysed frame, same frames, this run:\n");
    ratio("tracking_still", "haar_still");
    ratio("tracking_still_at_cadence", "haar_still");
    ratio("tracking_still_crop_only", "haar_still");
    ratio("full256_still", "haar_still");
    ratio("tracking_still", "full256_still");
    ratio("tracking_moving", "haar_moving");
    ratio("full256_moving", "haar_moving");
    ratio("tracking_moving", "full256_moving");
    benchmark::Shutdown();
    return 0;
}
