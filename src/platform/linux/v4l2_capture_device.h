#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "camera/capture_device.h"
#include "platform/linux/v4l2_camera_sharing.h"
#include "platform/linux/v4l2_node_info.h"

namespace vertavo {

// Where the camera nodes, the process table and sysfs live; fixture trees in tests.
struct V4l2Roots {
    std::filesystem::path dev = "/dev";
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    pid_t self = ::getpid();
};

// One /dev/video* node with video-capture capability.
class V4l2CaptureDevice final : public CaptureDevice {
  public:
    // node: the path to open; kernelPath: the node's own name ("/dev/video0"), as /proc shows it.
    V4l2CaptureDevice(std::filesystem::path node, std::string kernelPath, std::string uniqueId,
                      V4l2Probe probe, std::shared_ptr<V4l2CameraSharing> sharing);

    [[nodiscard]] std::string uniqueId() const override { return uniqueId_; }
    // The node exists, is still the file it was when this device was found, and opens. A
    // replugged camera gets a new node: this device stays disconnected, and a fresh one from the
    // provider stands for the camera again (so an open session on the old node is not reused).
    [[nodiscard]] bool isConnected() const override;
    // Another application holds the camera or used the node lately (see V4l2CameraSharing).
    [[nodiscard]] bool isInUseByAnotherApplication() const override;

    // The node to open.
    [[nodiscard]] std::filesystem::path path() const override { return node_; }
    [[nodiscard]] const std::string& kernelPath() const { return kernelPath_; }

  private:
    std::filesystem::path node_;
    std::string kernelPath_;
    std::string uniqueId_;
    V4l2Probe probe_;
    std::shared_ptr<V4l2CameraSharing> sharing_;
    // The node's device number and inode when found; absent when it could not be looked at.
    std::optional<std::pair<dev_t, ino_t>> file_;
};

}  // namespace vertavo
