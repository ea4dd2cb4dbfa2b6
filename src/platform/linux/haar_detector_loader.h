#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "camera/face_detector.h"

namespace vertavo {

// The Haar fallback detector from its module in the program's module folder
// (installedModuleDirectory), or in `moduleDirectory`. The module stays loaded for the life of
// the process: the detector lives in its code. Null with a one-line reason in `error` when the
// module is missing or broken or the cascade does not load.
[[nodiscard]] std::unique_ptr<FaceDetector> loadHaarDetectorModule(std::string& error);
[[nodiscard]] std::unique_ptr<FaceDetector> loadHaarDetectorModuleFrom(
    const std::filesystem::path& moduleDirectory, std::string& error);

}  // namespace vertavo
