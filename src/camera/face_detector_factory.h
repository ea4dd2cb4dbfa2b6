#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "camera/face_detector.h"

namespace vertavo {

// tracking: BlazeFace following the face on a crop (the default); blazeFace: the "back" model on
// every whole frame; haar: the fallback.
enum class FaceDetectorKind { tracking, blazeFace, haar };

struct FaceDetectorChoice {
    std::unique_ptr<FaceDetector> detector;  // never null
    // One line saying which detector runs and, after a fallback, why, e.g.
    // "face detector: haar (BlazeFace model not found: …)".
    std::string description;
};

// <program dir>/../share/vertavo/models, where the build and the installation put the models.
[[nodiscard]] std::filesystem::path defaultModelDirectory();

// The preferred detector, or Haar when a BlazeFace model is missing or fails to load. When
// neither loads, a detector that fails every frame (so each frame gets the detector hint).
// Sets OpenCV to one thread first: detection shares the machine at a slow pace.
[[nodiscard]] FaceDetectorChoice makeFaceDetector(
    FaceDetectorKind preferred = FaceDetectorKind::tracking,
    const std::optional<std::filesystem::path>& modelDirectory = std::nullopt);

}  // namespace vertavo
