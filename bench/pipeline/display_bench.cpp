// What the live preview costs per shown frame: the camera queue's conversion of a 640x480 camera
// picture for display, and the main thread's drawing of it into the welcome window's 456x170
// preview (aspect-fill, smooth scaling, rounded corners), at 1x and 2x device pixels.
#include <benchmark/benchmark.h>

#include <QImage>

#include <opencv2/core.hpp>

#include "app/camera_preview.h"
#include "camera/display_feed.h"

namespace {

using namespace vertavo;

cv::Mat cameraPicture(int type) {
    cv::Mat picture(480, 640, type);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    return picture;
}

void BM_ConvertForDisplay(benchmark::State& state) {
    const cv::Mat picture = cameraPicture(static_cast<int>(state.range(0)));
    DisplayFrame frame;
    for (auto _ : state) {
        benchmark::DoNotOptimize(toDisplayFrame(picture, 0, frame));
        benchmark::DoNotOptimize(frame.rgb.data);
    }
}
BENCHMARK(BM_ConvertForDisplay)->Arg(CV_8UC3)->Arg(CV_8UC4);

void BM_DrawPreviewFrame(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    DisplayFrame frame;
    if (!toDisplayFrame(cameraPicture(CV_8UC3), 0, frame)) {
        state.SkipWithError("conversion failed");
        return;
    }
    const QImage image(frame.rgb.data, frame.rgb.cols, frame.rgb.rows,
                       static_cast<qsizetype>(frame.rgb.step), QImage::Format_RGB888);
    CameraPreview preview(nullptr);
    preview.setCornerRadius(12);
    preview.resize(456, 170);
    preview.setFrame(image);
    QImage target(QSize(456, 170) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        preview.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawPreviewFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
