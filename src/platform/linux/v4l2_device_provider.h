#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "camera/capture_device_provider.h"
#include "platform/linux/v4l2_capture_device.h"

namespace vertavo {

// The default camera on Linux: the first /dev/videoN node (by N) whose capabilities include
// video capture. Metadata nodes, codecs and outputs are skipped. A node this user may not open
// cannot be asked; it counts unless sysfs says it is a secondary node of its camera (index > 0,
// as the metadata node of a webcam is), so a camera the user lacks access to is still found and
// reported as not connected, and the access check can say why.
//
// Unique id: the name of the /dev/v4l/by-id link udev made for the node (stable across replugging
// the same camera); else "<bus info>:<card>" from the driver.
//
// The monitor asks once a second (whether the camera is in use: see V4l2CameraSharing). Opening a
// webcam's node wakes it from USB autosuspend, so what a node answered is remembered while the node
// stays the same file (device number, inode and change time); a replugged camera gets a new node
// and is asked again. Thread-safe.
class V4l2DeviceProvider final : public CaptureDeviceProvider {
  public:
    // sharing: what the capture session learns about other applications; absent, a state of
    // its own (nothing then reports the camera in use).
    explicit V4l2DeviceProvider(V4l2Roots roots = {}, V4l2Probe probe = probeV4l2Node,
                                std::shared_ptr<V4l2CameraSharing> sharing = nullptr);

    [[nodiscard]] std::shared_ptr<CaptureDevice> defaultVideoDevice() const override;
    [[nodiscard]] std::shared_ptr<V4l2CaptureDevice> defaultV4l2Device() const;
    [[nodiscard]] const std::shared_ptr<V4l2CameraSharing>& sharing() const { return sharing_; }

  private:
    [[nodiscard]] std::string byIdName(const std::filesystem::path& node) const;
    [[nodiscard]] bool isSecondaryNode(const std::string& name) const;
    [[nodiscard]] V4l2NodeInfo probeRemembered(const std::filesystem::path& node) const;

    struct Remembered {
        dev_t rdev;
        ino_t inode;
        timespec changed;
        V4l2NodeInfo info;
    };

    V4l2Roots roots_;
    V4l2Probe probe_;
    std::shared_ptr<V4l2CameraSharing> sharing_;
    mutable std::mutex mutex_;
    mutable std::map<std::filesystem::path, Remembered> remembered_;
};

}  // namespace vertavo
