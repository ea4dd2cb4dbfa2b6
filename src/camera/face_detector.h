#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <optional>
#include <string>
#include <vector>

#include "camera/capture_frame.h"
#include "camera/face_observation.h"

namespace vertavo {

// The outcome of running a detector on one frame: the faces found, or a failure with its text.
struct FaceDetectionResult {
    std::vector<FaceObservation> faces;
    // Present when the detector could not read the frame; faces is then empty.
    std::optional<std::string> failure;
    // The frame held no picture to read (a damaged buffer): no reading at all, not a failure.
    bool noPicture = false;

    [[nodiscard]] static FaceDetectionResult found(std::vector<FaceObservation> faces) {
        return {std::move(faces), std::nullopt};
    }
    [[nodiscard]] static FaceDetectionResult failed(std::string text) {
        return {{}, std::move(text)};
    }
    [[nodiscard]] static FaceDetectionResult withoutPicture() {
        return {{}, std::string("the frame holds no picture"), true};
    }
    [[nodiscard]] bool ok() const { return !failure.has_value(); }
};

// Finds faces in one frame. A detector is used from one thread at a time (the camera queue).
class FaceDetector {
  public:
    virtual ~FaceDetector() = default;

    // Short name of the method, "blazeface" or "haar".
    [[nodiscard]] virtual std::string name() const = 0;

    // frame: a 2-D 8-bit BGR (CV_8UC3) or BGRA (CV_8UC4) image, any size; typically 640x480. Any
    // other layout, or an empty frame, is a failure, never an exception.
    [[nodiscard]] virtual FaceDetectionResult detect(const cv::Mat& frame) = 0;

    // A delivered camera frame: a detector asks it for what it reads, so only that is
    // converted. By default the whole picture goes to detect(); a frame without one gives
    // withoutPicture().
    [[nodiscard]] virtual FaceDetectionResult detectFrame(CaptureFrame& frame);

    // Hints from the pipeline, on the camera queue; a detector that judges every frame on its
    // own ignores them. A run begins (a camera start under a new generation) at this sampling
    // interval: nothing learnt from earlier frames applies any more.
    virtual void beginRun(double /*interval*/) {}
    // The sampling interval changed.
    virtual void changeInterval(double /*interval*/) {}
    // Whether a calibration is running, as the monitor says. It holds until told otherwise,
    // across runs; a detector made while a calibration runs is told so before its first frame.
    virtual void setCalibrating(bool /*calibrating*/) {}
};

// Converts a pixel rectangle with the origin top-left (as OpenCV reports it) into a normalised
// box with the origin bottom-left.
[[nodiscard]] NormalizedRect normalizedFromTopLeft(const cv::Rect2d& pixels, cv::Size frameSize);

}  // namespace vertavo
