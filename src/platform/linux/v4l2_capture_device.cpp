/*
 * Stands for one camera node by its path and the device number and inode seen at construction, so
 * a later check can tell that node from a new one under the same path.
 */
#include "platform/linux/v4l2_capture_device.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

namespace vertavo {

V4l2CaptureDevice::V4l2CaptureDevice(std::filesystem::path node, std::string kernelPath,
                                     std::string uniqueId, V4l2Probe probe,
                                     std::shared_ptr<V4l2CameraSharing> sharing)
    : node_(std::move(node)),
      kernelPath_(std::move(kernelPath)),
      uniqueId_(std::move(uniqueId)),
      probe_(std::move(probe)),
      sharing_(std::move(sharing)) {
    struct stat st {};
    if (::stat(node_.c_str(), &st) == 0) {
        file_ = {st.st_rdev, st.st_ino};
    }
}

bool V4l2CaptureDevice::isConnected() const {
    struct stat st {};
    if (::stat(node_.c_str(), &st) != 0) {
        return false;
    }
    // When the first stat failed there is nothing to compare with, and the probe alone decides.
    if (file_ && (st.st_rdev != file_->first || st.st_ino != file_->second)) {
        return false;
    }
    return probe_(node_).opened;
}

// Without a sharing state the answer is false.
bool V4l2CaptureDevice::isInUseByAnotherApplication() const {
    return sharing_ != nullptr && sharing_->inUseByAnotherApplication(node_);
}

}  // namespace vertavo
