#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "camera/face_detector.h"

namespace vertavo {

enum class FaceDetectorKind { blazeFace, haar };

struct FaceDetectorChoice {
    std::unique_ptr<FaceDetector> detector;  // never null
    // One line saying which detector runs and, after a fallback, why, e.g.
    // "face detector: haar (BlazeFace model not found: …)".
    std::string description;
};

// <program dir>/../share/vertavo/models, where the build and the installation put the models.
[[nodiscard]] std::filesystem::path defaultModelDirectory();

// The preferred detector, or Haar when the BlazeFace model is missing or fails to load. When
// neither loads, a detector that fails every frame (so each frame gets the detector hint).
[[nodiscard]] FaceDetectorChoice makeFaceDetector(
    FaceDetectorKind preferred = FaceDetectorKind::blazeFace,
    const std::optional<std::filesystem::path>& modelDirectory = std::nullopt);

}  // namespace vertavo
