#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "camera/camera_access.h"
#include "platform/linux/v4l2_device_provider.h"

namespace vertavo {

// Camera permission on Linux is the node's file mode: authorised when this user may read and
// write the default camera's node, denied when not (typically: not in the "video" group).
// There is nothing to ask, so the status is never "not determined" and a request answers at once
// with the current status. With no camera at all the status is authorised: the pipeline then
// reports that no camera was found, which is the truthful message.
class V4l2CameraAccess final : public CameraAccess {
  public:
    // Returns 0 when the node may be read and written, else the errno.
    using AccessCheck = std::function<int(const std::filesystem::path& node)>;

    explicit V4l2CameraAccess(std::shared_ptr<const V4l2DeviceProvider> devices,
                              AccessCheck check = systemAccessCheck);

    [[nodiscard]] CameraAuthorization authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted)> completion) override;

    // access(2) with read and write for the real user.
    static int systemAccessCheck(const std::filesystem::path& node);

  private:
    std::shared_ptr<const V4l2DeviceProvider> devices_;
    AccessCheck check_;
};

}  // namespace vertavo
