/*
 * Reduces a detector's faces to one measurement with a hint for the user. Both overloads that take
 * a detector run it through run(), so a standard exception becomes a failed result, and pass that
 * on to the overload that filters faces. Only when exactly one face is left does measure() look at
 * its yaw and ratio.
 */
#include "camera/frame_analysis.h"

#include <cmath>
#include <exception>
#include <vector>

#include "camera/seated_posture_metric.h"

namespace vertavo {

PoseMeasurement FrameAnalysis::measure(const FaceObservation& face) {
    // A face without a yaw passes this gate, so a detector that reports none can still give a
    // ratio.
    if (face.yaw && std::abs(*face.yaw) > yawLimit) {
        return {std::nullopt, std::string(faceTurnedHint)};
    }
    const auto r = SeatedPostureMetric::ratio(face.boundingBox.minY(), face.boundingBox.height);
    if (r) {
        return {r, std::string(validReadingHint)};
    }
    return {std::nullopt, std::string(adjustDistanceHint)};
}

PoseMeasurement FrameAnalysis::analyze(const FaceDetectionResult& detection) {
    if (!detection.ok()) {
        return {std::nullopt, std::string(detectorFailedHint)};
    }
    std::vector<const FaceObservation*> kept;
    // The limits differ at the edge: a confidence of exactly 0.5 is dropped, a height of exactly
    // 0.08 is kept.
    for (const auto& face : detection.faces) {
        // The comparison stays in single precision, as the detector reports confidence.
        if (face.confidence > minimumConfidence && face.boundingBox.height >= minimumFaceHeight) {
            kept.push_back(&face);
        }
    }
    if (kept.empty()) {
        return {std::nullopt, std::string(noFaceHint)};
    }
    if (kept.size() > 1) {
        return {std::nullopt, std::string(severalFacesHint)};
    }
    return measure(*kept.front());
}

namespace {

// The detector's result, an exception from it counting as a failure.
template <typename Detect>
FaceDetectionResult run(Detect detect) {
    try {
        return detect();
    } catch (const std::exception& e) {
        return FaceDetectionResult::failed(e.what());
    }
}

}  // namespace

PoseMeasurement FrameAnalysis::analyze(FaceDetector& detector, const cv::Mat& frame) {
    return analyze(run([&] { return detector.detect(frame); }));
}

std::optional<PoseMeasurement> FrameAnalysis::analyze(FaceDetector& detector, CaptureFrame& frame) {
    const FaceDetectionResult detection = run([&] { return detector.detectFrame(frame); });
    // Tested before analyze(), which would turn the result into a measurement with a hint.
    if (detection.noPicture) {
        return std::nullopt;
    }
    return analyze(detection);
}

}  // namespace vertavo
