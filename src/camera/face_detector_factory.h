#pragma once

#include <filesystem>
#include <functional>
#include <memory>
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

// Makes the Haar detector, or returns null with the reason in `error`. The program loads it from
// its module (loadHaarDetectorModule) only when it falls back to it; tools and tests that link the
// detector pass HaarFaceDetector::loadDefault.
using LoadHaarDetector = std::function<std::unique_ptr<FaceDetector>(std::string& error)>;

// The preferred detector with the BlazeFace models from `modelDirectory` (the caller knows where
// they were installed), or Haar from `loadHaar` when a model there is missing or fails to load.
// When neither loads, a detector that fails every frame (so each frame gets the detector hint).
// Sets OpenCV to one thread first: detection shares the machine at a slow pace.
[[nodiscard]] FaceDetectorChoice makeFaceDetector(FaceDetectorKind preferred,
                                                  const std::filesystem::path& modelDirectory,
                                                  const LoadHaarDetector& loadHaar);

}  // namespace vertavo
