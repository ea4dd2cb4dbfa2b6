#pragma once

#include <filesystem>
#include <string>

namespace vertavo {

// One camera as the system sees it. Implementations are immutable apart from what they query
// live, so every member may be called from any thread (the monitor's tick asks on the main
// thread while the pipeline uses the same device on the camera queue).
class CaptureDevice {
  public:
    virtual ~CaptureDevice() = default;

    // Stable across replugging the same camera; calibrations are keyed by it.
    [[nodiscard]] virtual std::string uniqueId() const = 0;
    // The camera is present and can be opened now.
    [[nodiscard]] virtual bool isConnected() const = 0;
    // Another process (not this one) is streaming from the camera.
    [[nodiscard]] virtual bool isInUseByAnotherApplication() const = 0;
    // What a capture session opens: the camera's device node, or the file a file camera plays;
    // empty for a camera that is opened otherwise.
    [[nodiscard]] virtual std::filesystem::path path() const = 0;
};

}  // namespace vertavo
