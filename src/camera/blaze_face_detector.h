#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "camera/face_detector.h"

namespace vertavo {

// BlazeFace "back" 256x256 through OpenCV DNN on one thread, with yaw from its keypoints.
class BlazeFaceDetector final : public FaceDetector {
  public:
    static constexpr const char* modelFileName = "face_detection_back_256x256_barracuda.onnx";

    // Loads the model; absent (with the reason in error) when it is missing or does not load.
    [[nodiscard]] static std::unique_ptr<BlazeFaceDetector> load(
        const std::filesystem::path& modelFile, std::string* error = nullptr);

    ~BlazeFaceDetector() override;
    [[nodiscard]] std::string name() const override { return "blazeface"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& frame) override;

  private:
    struct Impl;
    explicit BlazeFaceDetector(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vertavo
