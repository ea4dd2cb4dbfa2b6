// Latency of one analysed 640x480 frame: BlazeFace and the Haar fallback on the same frames.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "camera/face_detector_factory.h"
#include "camera/frame_analysis.h"
#include "support/face_sequence.h"

namespace {

using vertavo::FaceDetectorKind;

// Twenty jittered frames, upright and slouched, of both frontal photos; BGRA as the camera
// delivers them, or BGR.
const std::vector<cv::Mat>& frames(bool bgra) {
    static const auto make = [](bool alpha) {
        std::vector<cv::Mat> out;
        for (const char* photo : {"astronaut.png", "grace_hopper.jpg"}) {
            vertavo::testing::FaceSequenceOptions options;
            options.photo = photo;
            options.uprightFrames = 5;
            options.slouchedFrames = 5;
            options.recoveredFrames = 0;
            for (auto& f :
                 vertavo::testing::FaceSequenceComposer::uprightSlouchUpright(options).frames) {
                if (alpha) {
                    cv::Mat converted;
                    cv::cvtColor(f.image, converted, cv::COLOR_BGR2BGRA);
                    out.push_back(converted);
                } else {
                    out.push_back(f.image);
                }
            }
        }
        return out;
    };
    static const std::vector<cv::Mat> bgrFrames = make(false);
    static const std::vector<cv::Mat> bgraFrames = make(true);
    return bgra ? bgraFrames : bgrFrames;
}

void detect(benchmark::State& state, FaceDetectorKind kind, bool bgra) {
    const auto choice = vertavo::makeFaceDetector(kind);
    const std::string wanted = kind == FaceDetectorKind::blazeFace ? "blazeface" : "haar";
    if (choice.detector->name() != wanted) {
        state.SkipWithError(choice.description.c_str());
        return;
    }
    const auto& input = frames(bgra);
    std::size_t i = 0;
    std::size_t readings = 0;
    for (auto _ : state) {
        const auto m = vertavo::FrameAnalysis::analyze(*choice.detector, input[i]);
        readings += m.ratio.has_value() ? 1 : 0;
        benchmark::DoNotOptimize(m);
        i = (i + 1) % input.size();
    }
    state.counters["readings"] =
        benchmark::Counter(static_cast<double>(readings) / static_cast<double>(state.iterations()));
    state.SetLabel(choice.description);
}

BENCHMARK_CAPTURE(detect, blazeface_bgra, FaceDetectorKind::blazeFace, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, haar_bgra, FaceDetectorKind::haar, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, blazeface_bgr, FaceDetectorKind::blazeFace, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(detect, haar_bgr, FaceDetectorKind::haar, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
