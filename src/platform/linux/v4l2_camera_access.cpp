/*
 * Turns the errno of a check on the default camera's node into an authorization value, asking the
 * device provider and the check again at every query.
 */
#include "platform/linux/v4l2_camera_access.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vertavo {

V4l2CameraAccess::V4l2CameraAccess(std::shared_ptr<const V4l2DeviceProvider> devices,
                                   AccessCheck check)
    : devices_(std::move(devices)), check_(std::move(check)) {}

int V4l2CameraAccess::systemAccessCheck(const std::filesystem::path& node) {
    // errno is read only after a failure, since a successful call may leave an old value in it.
    return ::access(node.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

CameraAuthorization V4l2CameraAccess::authorizationStatus() const {
    const auto device = devices_->defaultV4l2Device();
    if (!device) {
        return CameraAuthorization::authorized;
    }
    switch (check_(device->path())) {
        case EACCES:
        case EPERM:
            return CameraAuthorization::denied;
        case EROFS:
            return CameraAuthorization::restricted;
        default:
            // Allowed, or gone (the pipeline reports a missing camera itself).
            return CameraAuthorization::authorized;
    }
}

void V4l2CameraAccess::requestAccess(std::function<void(bool granted)> completion) {
    // The completion runs before this method returns, on the caller's thread; an empty one is
    // skipped.
    if (completion) {
        completion(authorizationStatus() == CameraAuthorization::authorized);
    }
}

}  // namespace vertavo
