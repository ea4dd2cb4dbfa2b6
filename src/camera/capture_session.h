#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "camera/camera_error.h"
#include "camera/capture_device.h"
#include "camera/capture_frame.h"

namespace vertavo {

class CameraQueue;

// An opened camera, made by CaptureSession::makeInput.
class CaptureInput {
  public:
    virtual ~CaptureInput() = default;
    [[nodiscard]] virtual std::shared_ptr<CaptureDevice> device() const = 0;
};

// Where frames go: 640x480 frames in a BGRA-convertible layout, late frames discarded (when
// several frames are waiting only the newest is delivered), delivered to `sink` on `queue`.
struct CaptureOutput {
    CaptureFrameSink* sink = nullptr;
    CameraQueue* queue = nullptr;
};

// What the session can tell its observers, from any thread.
enum class CaptureNotification { runtimeError, wasInterrupted };

// A capture session on one camera at a time. Every member except addObserver/removeObserver is
// called only on the camera queue; startRunning may block there. Notifications are posted on
// whatever thread notices the problem (the handler must not assume a thread).
class CaptureSession {
  public:
    using ObserverToken = std::uint64_t;

    virtual ~CaptureSession() = default;

    // Opens the camera. On failure returns nullptr and sets `error` to the platform's error.
    virtual std::shared_ptr<CaptureInput> makeInput(const std::shared_ptr<CaptureDevice>& device,
                                                    CameraError& error) = 0;

    virtual void beginConfiguration() = 0;
    virtual void commitConfiguration() = 0;
    // Asks for 640x480 frames; a camera that cannot give them makes canAddInput false.
    virtual void setPreset640x480() = 0;
    [[nodiscard]] virtual bool canAddInput(const CaptureInput& input) = 0;
    [[nodiscard]] virtual bool canAddOutput(const CaptureOutput& output) = 0;
    virtual void addInput(std::shared_ptr<CaptureInput> input) = 0;
    virtual void addOutput(const CaptureOutput& output) = 0;
    virtual void removeInput() = 0;
    virtual void removeOutput() = 0;

    // Starts delivering frames; blocks until the camera runs or failed to.
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // After a start that did not run: another application owns the camera. That is no camera
    // error; the monitor's tick finds the camera in use.
    [[nodiscard]] virtual bool startFoundCameraBusy() const { return false; }

    // Thread-safe. The handler runs on the posting thread.
    virtual ObserverToken addObserver(CaptureNotification kind, std::function<void()> handler) = 0;
    virtual void removeObserver(ObserverToken token) = 0;
};

}  // namespace vertavo
