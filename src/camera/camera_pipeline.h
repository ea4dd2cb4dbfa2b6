#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera_control.h"
#include "camera/camera_queue.h"
#include "camera/capture_device_provider.h"
#include "camera/capture_session.h"
#include "camera/display_feed.h"
#include "camera/face_detector.h"
#include "camera/pose_measurement.h"
#include "core/clock.h"

namespace vertavo {

// The only object that touches the camera. It opens the default camera through the capture
// session (keeping it open while that camera stays connected and the default), admits at most one
// frame per sampling interval (on monotonic uptime), measures the face in each admitted frame and
// reports through two callbacks, every report tagged with the run generation of the last start or
// stop it processed.
//
// All work runs on one serial camera queue (CameraQueue, a std::thread). start, stop,
// setInterval and setCalibrating only enqueue and return at once. Both callbacks are invoked on
// the camera queue; set them once, before the first start.
//
// While a preview is attached, the frames the running session delivers are also converted for
// display on the camera queue, at a cadence of at most displayRate per second on the same
// uptime, and the newest is handed to the main thread; analysis keeps its own throttle.
class CameraPipeline final : public CameraControl {
  public:
    // Makes the detector anew with every opening of a camera (the camera queue calls it).
    using DetectorFactory = std::function<std::unique_ptr<FaceDetector>()>;

    static constexpr double kInitialInterval = 2.5;
    // Display frames per second at most, while a preview is attached.
    static constexpr double displayRate = 15;

    CameraPipeline(std::shared_ptr<CaptureDeviceProvider> devices,
                   std::shared_ptr<CaptureSession> session, DetectorFactory makeDetector,
                   std::shared_ptr<const Clock> clock);
    // Drops the interruption subscription, stops and closes the camera and ends the queue.
    ~CameraPipeline() override;
    CameraPipeline(const CameraPipeline&) = delete;
    CameraPipeline& operator=(const CameraPipeline&) = delete;

    void setOnSample(SampleCallback callback) override;
    void setOnStatus(StatusCallback callback) override;

    void start(std::int64_t generation, double interval) override;
    void stop(std::int64_t generation) override;
    void setInterval(double interval) override;
    void setCalibrating(bool calibrating) override;

    // Main thread. From now until the attachment ends, frames are converted for display and the
    // newest is given to `show` on the main thread; one converted while the previous one still
    // waits there replaces it. `receiver` is held weakly (nothing is shown once it is gone).
    // Attaching and detaching never start or stop the camera, and touch no generation.
    [[nodiscard]] PreviewAttachment attachPreview(QObject* receiver,
                                                  DisplayMailbox::ShowCallback show);

    [[nodiscard]] CameraQueue& queue();
    // Blocks until every request made before it has been processed (tests and tools).
    void waitUntilIdle();

  private:
    struct State;
    std::shared_ptr<CameraQueue> queue_;
    std::shared_ptr<State> state_;
};

}  // namespace vertavo
