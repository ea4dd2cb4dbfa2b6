#pragma once

#include <memory>
#include <string>

#include "camera/face_detector.h"

namespace vertavo {

// The Haar fallback detector as a module the program loads only when it falls back to it:
// OpenCV's object detection, and the libraries it pulls in, are otherwise never mapped.

// The module's file in the program's module folder.
inline constexpr char kHaarDetectorModuleName[] = "haar-face-detector.so";
// Its one exported function, a LoadHaarDetectorEntry.
inline constexpr char kLoadHaarDetectorSymbol[] = "vertavo_load_haar_face_detector";
// As HaarFaceDetector::loadDefault; the detector is null on failure, with the reason in `error`.
using LoadHaarDetectorEntry = void (*)(std::string& error, std::unique_ptr<FaceDetector>& detector);

}  // namespace vertavo
