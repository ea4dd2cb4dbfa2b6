#pragma once

#include <string>

namespace vertavo {

// A camera failure as the monitor shows it: a domain, a code and the user-facing message.
// Failures the pipeline or a capture session finds itself use the domain "vemblor"; errors from
// opening a camera keep the domain and text the platform gave (for V4L2: "posix" with errno and
// its message).
struct CameraError {
    std::string domain;
    int code = 0;
    std::string message;

    static constexpr const char* kDomain = "vemblor";
    enum Code : int {
        kNoCamera = 1,           // no default camera, or it is not connected
        kUnsupportedCamera = 2,  // the camera offers no 640x480 format the session streams
    };

    // Code 1: "No camera found. Connect a camera and try again."
    static CameraError noCamera();
    // Code 2: "This camera does not support posture monitoring."
    static CameraError unsupportedCamera();

    bool operator==(const CameraError&) const = default;
};

// The two status messages reported without an error object.
namespace camera_messages {
inline constexpr const char* kCouldNotStart =
    "The camera could not start. Close other camera apps and try again.";
inline constexpr const char* kInterrupted =
    "Camera access was interrupted. Close other camera apps, then try again.";
}  // namespace camera_messages

}  // namespace vertavo
