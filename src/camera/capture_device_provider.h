#pragma once

#include <memory>

#include "camera/capture_device.h"

namespace vertavo {

// Finds the system's default video camera. Thread-safe: asked on the camera queue by the
// pipeline and on the main thread by the monitor.
class CaptureDeviceProvider {
  public:
    virtual ~CaptureDeviceProvider() = default;

    // The default video camera, or nullptr when there is none.
    [[nodiscard]] virtual std::shared_ptr<CaptureDevice> defaultVideoDevice() const = 0;
};

}  // namespace vertavo
