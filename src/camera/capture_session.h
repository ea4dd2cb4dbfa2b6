#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera_error.h"
#include "camera/capture_device.h"
#include "camera/capture_frame.h"

namespace vertavo {

class CameraQueue;

// Where an open camera's frames go: 640x480 frames in a BGRA-convertible layout, late frames
// discarded (when several frames are waiting only the newest is delivered), delivered to `sink`
// on `queue`.
struct FrameTarget {
    CaptureFrameSink* sink = nullptr;
    CameraQueue* queue = nullptr;
};

// The lowest frame rate a camera is asked for: a reading every 0.5 s needs a few frames to
// choose from.
inline constexpr int kLeastCameraFramesPerSecond = 5;

// One camera at a time, used as a Linux capture device is: open it (choosing a format), start
// and stop streaming in that format, close it. Every member except the interruption subscription
// is called only on the camera queue; startStreaming may block there.
class CaptureSession {
  public:
    enum class StartResult {
        streaming,
        // Another application owns the camera. That is no camera error: the monitor's tick finds
        // the camera in use.
        cameraBusy,
        failed,
    };
    // What stopped a stream by itself: the camera went away, or it broke while still there.
    enum class Interruption { unplugged, runtimeError };
    using InterruptionHandler = std::function<void(Interruption)>;
    using SubscriptionToken = std::uint64_t;

    virtual ~CaptureSession() = default;

    // Opens `device` and chooses a 640x480 format it streams; frames go to `target` while it
    // streams. On failure nothing stays open, and the result is the platform's error, or
    // CameraError::unsupportedCamera() when no format fits (or a camera is open already, or the
    // target has no sink or queue).
    [[nodiscard]] virtual std::optional<CameraError> open(
        const std::shared_ptr<CaptureDevice>& device, FrameTarget target) = 0;
    // The device of the last successful open, until close(); nullptr while none is open.
    [[nodiscard]] virtual std::shared_ptr<CaptureDevice> openedDevice() const = 0;
    // Stops streaming if needed and closes the camera.
    virtual void close() = 0;

    // Starts streaming in the chosen format; returns once the camera streams or failed to.
    // Already streaming: streaming. Nothing open: failed.
    virtual StartResult startStreaming() = 0;
    virtual void stopStreaming() = 0;
    // False again once an interruption ended the stream.
    [[nodiscard]] virtual bool isStreaming() const = 0;

    // Why the stream ended or cannot start, in this session's own words, when the camera
    // messages ("Close other camera apps…") would not be true: a file that has played to its
    // end, or a frame that cannot be read. Nothing for a camera.
    [[nodiscard]] virtual std::optional<std::string> endMessage() const { return std::nullopt; }

    // Thread-safe. The handler runs on whatever thread noticed the problem (it must not assume
    // one), once per interrupted stream.
    virtual SubscriptionToken subscribeToInterruptions(InterruptionHandler handler) = 0;
    virtual void unsubscribe(SubscriptionToken token) = 0;
};

}  // namespace vertavo
