#pragma once

#include <memory>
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
class V4l2DeviceProvider final : public CaptureDeviceProvider {
  public:
    explicit V4l2DeviceProvider(V4l2Roots roots = {}, V4l2Probe probe = probeV4l2Node);

    [[nodiscard]] std::shared_ptr<CaptureDevice> defaultVideoDevice() const override;
    [[nodiscard]] std::shared_ptr<V4l2CaptureDevice> defaultV4l2Device() const;

  private:
    [[nodiscard]] std::string byIdName(const std::filesystem::path& node) const;
    [[nodiscard]] bool isSecondaryNode(const std::string& name) const;

    V4l2Roots roots_;
    V4l2Probe probe_;
    std::shared_ptr<const ProcCameraUsers> users_;
};

}  // namespace vertavo
