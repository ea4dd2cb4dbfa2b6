#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/face_detector.h"

namespace vertavo {

// BlazeFace on one thread, with yaw from its keypoints: the "back" 256x256 model, or the "front"
// 128x128 one (cheaper, for faces filling much of the picture). The net runs in our own executor
// (blaze_face_graph.h), or through OpenCV DNN with our layers when the executor does not take it.
class BlazeFaceDetector final : public FaceDetector {
  public:
    static constexpr const char* modelFileName = "face_detection_back_256x256_barracuda.onnx";
    static constexpr const char* frontModelFileName = "face_detection_front_128x128_barracuda.onnx";
    static constexpr int backInputSide = 256;
    static constexpr int frontInputSide = 128;

    // Who runs the net: our executor where it takes the net, else OpenCV DNN; or OpenCV DNN.
    enum class Engine { own, opencv };

    // Loads the model, whose square input has the given side (both models share the anchor
    // layout); absent (with the reason in error) when it is missing or does not load.
    [[nodiscard]] static std::unique_ptr<BlazeFaceDetector> load(
        const std::filesystem::path& modelFile, std::string* error = nullptr,
        int inputSide = backInputSide, Engine engine = Engine::own);

    // One merged detection in frame pixels (origin top-left), with the model's six keypoints:
    // right eye, left eye, nose tip, mouth, right ear, left ear (right = image-left).
    struct Face {
        float score = 0.0F;
        cv::Rect2d box;
        std::array<cv::Point2d, 6> keypoints{};
    };

    // Yaw from the keypoints of one face; see the source for the estimate.
    [[nodiscard]] static std::optional<double> yawFromKeypoints(
        const std::array<cv::Point2d, 6>& keypoints);

    ~BlazeFaceDetector() override;
    // The side of the model's square input.
    [[nodiscard]] int inputSide() const;
    // Why the net runs through OpenCV DNN rather than our executor; empty when ours runs it.
    [[nodiscard]] const std::string& openCvReason() const;
    // The raw detections, in the pixels of the given image (which may be a view into a frame);
    // detect() converts them into observations.
    [[nodiscard]] std::vector<Face> detectFaces(const cv::Mat& frame);
    [[nodiscard]] std::string name() const override { return "blazeface"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& frame) override;

  private:
    struct Impl;
    explicit BlazeFaceDetector(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vertavo
