// The Haar fallback detector's module.
#include "camera/haar_face_detector_module.h"

#include <type_traits>

#include "camera/haar_face_detector.h"

extern "C" __attribute__((visibility("default"))) void vertavo_load_haar_face_detector(
    std::string& error, std::unique_ptr<vertavo::FaceDetector>& detector) {
    detector = vertavo::HaarFaceDetector::loadDefault(error);
}
// The program calls it through this type.
static_assert(
    std::is_same_v<decltype(&vertavo_load_haar_face_detector), vertavo::LoadHaarDetectorEntry>);
