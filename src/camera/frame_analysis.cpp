/*
 * Turns one detection result into a reading, or into a hint saying why there is none. Faces pass a
 * confidence and height filter, and a single survivor goes on to the yaw check and the ratio. The
 * overloads that take a detector run it first, with a standard exception folded into a failed
 * result, and then share the same decision. No state is kept between calls.
 */
#include "camera/frame_analysis.h"

#include <cmath>
#include <exception>
#include <vector>

#include "camera/seated_posture_metric.h"

namespace vertavo {

PoseMeasurement FrameAnalysis::measure(const FaceObservation& face) {
    // A missing yaw passes, so a detector that reports none still gets a ratio. The sign does not
    // matter: 0.5 is measured, 0.7 and -0.7 are not.
    if (face.yaw && std::abs(*face.yaw) > yawLimit) {
        return {std::nullopt, std::string(faceTurnedHint)};
    }
    const auto r = SeatedPostureMetric::ratio(face.boundingBox.minY(), face.boundingBox.height);
    if (r) {
        return {r, std::string(validReadingHint)};
    }
    return {std::nullopt, std::string(adjustDistanceHint)};
}

namespace {

// The faces the filter keeps.
std::vector<const FaceObservation*> keptFaces(const FaceDetectionResult& detection) {
    // These point into detection.faces, so the result must outlive the list.
    std::vector<const FaceObservation*> kept;
    for (const auto& face : detection.faces) {
        // The comparison stays in single precision, as the detector reports confidence.
        if (face.confidence > FrameAnalysis::minimumConfidence &&
            face.boundingBox.height >= FrameAnalysis::minimumFaceHeight) {
            kept.push_back(&face);
        }
    }
    return kept;
}

}  // namespace

std::optional<NormalizedRect> FrameAnalysis::keptFace(const FaceDetectionResult& detection) {
    if (!detection.ok()) {
        return std::nullopt;
    }
    // Yaw plays no part here: a turned face still yields its box although measure() gives no ratio
    // for it.
    const std::vector<const FaceObservation*> kept = keptFaces(detection);
    if (kept.size() != 1) {
        return std::nullopt;
    }
    return kept.front()->boundingBox;
}

PoseMeasurement FrameAnalysis::analyze(const FaceDetectionResult& detection) {
    if (!detection.ok()) {
        return {std::nullopt, std::string(detectorFailedHint)};
    }
    const std::vector<const FaceObservation*> kept = keptFaces(detection);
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
        // Types not derived from std::exception are not caught and travel on to the caller.
        return FaceDetectionResult::failed(e.what());
    }
}

}  // namespace

PoseMeasurement FrameAnalysis::analyze(FaceDetector& detector, const cv::Mat& frame) {
    return analyze(run([&] { return detector.detect(frame); }));
}

std::optional<PoseMeasurement> FrameAnalysis::analyze(FaceDetector& detector, CaptureFrame& frame,
                                                      std::optional<NormalizedRect>* face) {
    const FaceDetectionResult detection = run([&] { return detector.detectFrame(frame); });
    if (detection.noPicture) {
        return std::nullopt;  // no reading: what was known of the face still holds
    }
    // A failed detection, no face or several faces store nullopt, which clears the caller's
    // earlier box.
    if (face != nullptr) {
        *face = keptFace(detection);
    }
    return analyze(detection);
}

}  // namespace vertavo
