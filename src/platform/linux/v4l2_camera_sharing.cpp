/*
 * Judges whether another program uses the watched camera, from a driver probe on the idle handle
 * and the time of the last foreign activity. One mutex guards this state, and the callback fires
 * on the change from free to in use.
 */
#include "platform/linux/v4l2_camera_sharing.h"

#include <linux/videodev2.h>

#include <cerrno>

namespace vertavo {

void V4l2CameraSharing::setIdleHandle(const std::filesystem::path& node, int fd) {
    std::lock_guard lock(mutex_);
    node_ = node;
    idleFd_ = fd;
}

void V4l2CameraSharing::sawForeignActivity() {
    std::lock_guard lock(mutex_);
    lastActivity_ = clock_->uptime();
}

void V4l2CameraSharing::setOnInUse(std::function<void(const std::filesystem::path&)> onInUse) {
    std::lock_guard lock(mutex_);
    onInUse_ = std::move(onInUse);
}

bool V4l2CameraSharing::inUseByAnotherApplication(const std::filesystem::path& node) {
    // Copied under the lock but called after its release, so the callback may call back into this
    // object without a deadlock.
    std::function<void(const std::filesystem::path&)> announce;
    const bool inUse = [&] {
        std::lock_guard lock(mutex_);
        const bool now = askLocked(node);
        if (now && !wasInUse_) {
            announce = onInUse_;
        }
        wasInUse_ = now;
        return now;
    }();
    if (announce) {
        announce(node);
    }
    return inUse;
}

bool V4l2CameraSharing::askLocked(const std::filesystem::path& node) {
    if (node != node_) {
        return false;  // not the camera we hold a handle on and watch
    }
    const double now = clock_->uptime();
    // Under the lock, so the session cannot start streaming on the handle meanwhile.
    if (idleFd_ >= 0) {
        // Asking for zero buffers allocates none, yet the driver answers EBUSY while another
        // handle owns the buffers. Other errors do not count as use.
        v4l2_requestbuffers request{};
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (io_->ioctl(idleFd_, VIDIOC_REQBUFS, &request) != 0 && errno == EBUSY) {
            lastActivity_ = now;
            return true;
        }
    }
    // Without a probe hit, the last activity still counts until it is kSettleSeconds old; with
    // none recorded the answer is false.
    return lastActivity_ && now - *lastActivity_ < kSettleSeconds;
}

}  // namespace vertavo
