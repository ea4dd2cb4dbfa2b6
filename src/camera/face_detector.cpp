#include "camera/face_detector.h"

namespace vertavo {

FaceDetectionResult FaceDetector::detectFrame(CaptureFrame& frame) {
    const cv::Mat image = frame.image();
    if (image.empty()) {
        return FaceDetectionResult::withoutPicture();
    }
    return detect(image);
}

NormalizedRect normalizedFromTopLeft(const cv::Rect2d& pixels, cv::Size frameSize) {
    const double w = frameSize.width;
    const double h = frameSize.height;
    if (w <= 0 || h <= 0) {
        return {};
    }
    // The top-left origin counts rows downward; the bottom-left origin counts up from the last row.
    return {pixels.x / w, 1.0 - (pixels.y + pixels.height) / h, pixels.width / w,
            pixels.height / h};
}

}  // namespace vertavo
