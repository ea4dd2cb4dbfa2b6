#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "camera/face_detector.h"

namespace vertavo {

// OpenCV's Haar cascade; confidence from the neighbour count, no yaw.
class HaarFaceDetector final : public FaceDetector {
  public:
    // The frontal-face cascade found at build time (opencv-data).
    [[nodiscard]] static std::filesystem::path defaultCascadeFile();

    [[nodiscard]] static std::unique_ptr<HaarFaceDetector> load(
        const std::filesystem::path& cascadeFile, std::string* error = nullptr);
    // With the default cascade, as the factory's fallback takes it: what the module gives the
    // program, and what tools and tests that link the detector pass instead.
    [[nodiscard]] static std::unique_ptr<FaceDetector> loadDefault(std::string& error);

    ~HaarFaceDetector() override;
    [[nodiscard]] std::string name() const override { return "haar"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& frame) override;

  private:
    struct Impl;
    explicit HaarFaceDetector(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vertavo
