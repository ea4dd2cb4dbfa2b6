#include "camera/face_detector_factory.h"

#include <string>
#include <utility>

#include <opencv2/core/utility.hpp>

#include "camera/blaze_face_detector.h"
#include "camera/tracking_face_detector.h"

namespace vertavo {

namespace {

// The log line of a BlazeFace detector, which says so when OpenCV DNN runs a model.
std::string describe(const char* name, const std::string& openCvReason) {
    std::string line = std::string("face detector: ") + name;
    if (!openCvReason.empty()) {
        line += " (on OpenCV DNN: " + openCvReason + ")";
    }
    return line;
}

// Stands in when no detector loads, so every frame gets the detector hint instead of a crash.
class UnavailableFaceDetector final : public FaceDetector {
  public:
    explicit UnavailableFaceDetector(std::string reason) : reason_(std::move(reason)) {}
    [[nodiscard]] std::string name() const override { return "none"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat&) override {
        return FaceDetectionResult::failed(reason_);
    }

  private:
    std::string reason_;
};

}  // namespace

FaceDetectorChoice makeFaceDetector(FaceDetectorKind preferred,
                                    const std::filesystem::path& modelDirectory,
                                    const LoadHaarDetector& loadHaar) {
    // Before any other OpenCV call, which would otherwise start a worker per core.
    cv::setNumThreads(1);
    std::string why;
    if (preferred == FaceDetectorKind::tracking) {
        if (auto tracking = TrackingFaceDetector::load(modelDirectory, &why)) {
            std::string line = describe("blazeface-tracking", tracking->openCvReason());
            return {std::move(tracking), std::move(line)};
        }
    } else if (preferred == FaceDetectorKind::blazeFace) {
        if (auto blaze =
                BlazeFaceDetector::load(modelDirectory / BlazeFaceDetector::modelFileName, &why)) {
            std::string line = describe("blazeface", blaze->openCvReason());
            return {std::move(blaze), std::move(line)};
        }
    }
    std::string haarWhy;
    if (auto haar = loadHaar(haarWhy)) {
        return {std::move(haar),
                why.empty() ? "face detector: haar" : "face detector: haar (" + why + ")"};
    }
    const std::string reason = why.empty() ? haarWhy : why + "; " + haarWhy;
    return {std::make_unique<UnavailableFaceDetector>(reason),
            "face detector: none (" + reason + ")"};
}

}  // namespace vertavo
