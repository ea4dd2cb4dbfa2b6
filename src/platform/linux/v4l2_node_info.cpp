/*
 * Opens a video node briefly to read its identity and capabilities, then classifies it from the
 * capability bits. Each open is announced to OwnNodeAccess beforehand and followed by either
 * openFailed() or willClose(), so the order of these calls matters.
 */
#include "platform/linux/v4l2_node_info.h"

#include "platform/linux/camera_node_watch.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vertavo {

bool V4l2NodeInfo::isVideoCapture() const {
    return opened && (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 &&
           (caps & (V4L2_CAP_VIDEO_M2M | V4L2_CAP_VIDEO_OUTPUT)) == 0;
}

bool V4l2NodeInfo::canStream() const {
    return (caps & V4L2_CAP_STREAMING) != 0;
}

namespace {
// The length is bounded by the field's size, so text that fills the array without a terminating
// zero is not read past its end.
std::string field(const __u8* text, std::size_t size) {
    return {reinterpret_cast<const char*>(text),
            strnlen(reinterpret_cast<const char*>(text), size)};
}
}  // namespace

V4l2NodeInfo probeV4l2Node(const std::filesystem::path& node) {
    V4l2NodeInfo info;
    OwnNodeAccess::willOpen(node);
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, since a later call may overwrite errno.
        info.openError = errno;
        OwnNodeAccess::openFailed(node);
        return info;
    }
    info.opened = true;
    v4l2_capability cap{};
    int rc = 0;
    do {
        rc = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
    } while (rc < 0 && errno == EINTR);
    // If the query fails, caps stays 0: the node counts as opened but not as video capture.
    if (rc == 0) {
        info.caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
        info.driver = field(cap.driver, sizeof cap.driver);
        info.card = field(cap.card, sizeof cap.card);
        info.busInfo = field(cap.bus_info, sizeof cap.bus_info);
    }
    OwnNodeAccess::willClose(node);
    ::close(fd);
    return info;
}

}  // namespace vertavo
