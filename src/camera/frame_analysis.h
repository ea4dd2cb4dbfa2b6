#pragma once

#include <opencv2/core/mat.hpp>
#include <optional>
#include <string_view>

#include "camera/face_detector.h"
#include "camera/face_observation.h"
#include "camera/pose_measurement.h"

namespace vertavo {

// Turns the faces found in one frame into one measurement. Pure and stateless: every frame is
// judged on its own.
struct FrameAnalysis {
    FrameAnalysis() = delete;

    static constexpr float minimumConfidence = 0.5F;  // a face must score above this
    static constexpr double minimumFaceHeight = 0.08;
    static constexpr double yawLimit = 0.6;  // radians; a face turned further gives no ratio

    static constexpr std::string_view detectorFailedHint =
        "The posture detector could not read this frame. Try better lighting or restart the "
        "camera.";
    static constexpr std::string_view noFaceHint =
        "Your face is not visible yet. Face the camera and use the preview to check your "
        "position and lighting.";
    static constexpr std::string_view severalFacesHint =
        "More than one face is visible. Calibrate with just you in the camera view.";
    static constexpr std::string_view faceTurnedHint =
        "Face the camera so we can get a steady head-position reading.";
    static constexpr std::string_view validReadingHint =
        "Your face is visible. Stay comfortably upright while we learn your head position.";
    static constexpr std::string_view adjustDistanceHint =
        "Adjust your distance so your whole face fits clearly in the preview.";

    // The measurement of the one chosen face: the yaw gate, then the ratio.
    [[nodiscard]] static PoseMeasurement measure(const FaceObservation& face);

    // Filters the detector's result and decides by the number of faces kept.
    [[nodiscard]] static PoseMeasurement analyze(const FaceDetectionResult& detection);
    // The box of the one face the filter keeps; absent for none or several (or a failure).
    [[nodiscard]] static std::optional<NormalizedRect> keptFace(
        const FaceDetectionResult& detection);

    // Runs the detector on the picture (an exception from it counts as a failure), then
    // analyze().
    [[nodiscard]] static PoseMeasurement analyze(FaceDetector& detector, const cv::Mat& frame);

    // The same on a delivered frame, which converts only what the detector asks for; absent
    // when the frame holds no picture, which is no reading at all. With `face`, the kept face's
    // box goes there too (nothing when none was kept, or no picture).
    [[nodiscard]] static std::optional<PoseMeasurement> analyze(
        FaceDetector& detector, CaptureFrame& frame, std::optional<NormalizedRect>* face = nullptr);
};

}  // namespace vertavo
