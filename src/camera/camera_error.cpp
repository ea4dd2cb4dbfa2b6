/*
 * Builds the fixed camera failures as fresh values in the app's own error domain.
 */
#include "camera/camera_error.h"

namespace vertavo {

CameraError CameraError::noCamera() {
    // CameraPipeline's start reports only the message, so the domain and code never reach the
    // status callback.
    return {kDomain, kNoCamera, "No camera found. Connect a camera and try again."};
}

CameraError CameraError::unsupportedCamera() {
    return {kDomain, kUnsupportedCamera, "This camera does not support posture monitoring."};
}

}  // namespace vertavo
