#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "camera/camera_queue.h"
#include "camera/capture_session.h"
#include "camera/interruption_subscribers.h"
#include "platform/linux/camera_node_watch.h"
#include "platform/linux/v4l2_camera_sharing.h"
#include "platform/linux/v4l2_frame.h"
#include "platform/linux/v4l2_io.h"

namespace vertavo {

// A capture session on a V4L2 camera node, streaming with memory-mapped buffers on the camera
// queue itself (the node is watched by the queue between tasks).
//
// open() opens the device's node and negotiates 640x480 in YUYV, else MJPEG (whichever the
// camera offers). The start asks for the slowest frame rate the camera lists at 5 frames per
// second or more (its fastest when all are slower; 15 when it lists none), since only one frame
// per sampling interval is read. startStreaming sets the format, maps four buffers and starts
// streaming; stopStreaming stops it and hands the buffers back, so a paused pipeline keeps only
// an open node and never blocks another application.
//
// When several buffers are ready only the newest is delivered; the others go straight back to
// the driver. A frame the pipeline skips costs one dequeue and one requeue: the picture is
// converted to BGR only when the pipeline asks for its image. ENODEV (unplugged) or another
// streaming error posts one interruption per run, stops watching the node and stops streaming.
//
// With a sharing state, the session also watches the node (CameraNodeWatch, checked before
// anything else on the queue) and yields the moment another process opens it while we stream:
// STREAMOFF, unmap, REQBUFS 0, keeping the handle, so the other application's first claim on
// the camera succeeds. It then reports nothing: the tick finds the camera in use and pauses.
// A start that finds the camera owned by another handle (EBUSY) likewise gives cameraBusy
// instead of failed.
//
// Must be closed on the camera queue before it is destroyed (the pipeline does so): the node
// watch stays on the queue while the camera is open, streaming or not.
class V4l2CaptureSession final : public CaptureSession {
  public:
    explicit V4l2CaptureSession(std::shared_ptr<V4l2Io> io = V4l2Io::system(),
                                std::shared_ptr<V4l2CameraSharing> sharing = nullptr);
    ~V4l2CaptureSession() override;
    V4l2CaptureSession(const V4l2CaptureSession&) = delete;
    V4l2CaptureSession& operator=(const V4l2CaptureSession&) = delete;

    [[nodiscard]] std::optional<CameraError> open(const std::shared_ptr<CaptureDevice>& device,
                                                  FrameTarget target) override;
    [[nodiscard]] std::shared_ptr<CaptureDevice> openedDevice() const override { return device_; }
    void close() override;
    StartResult startStreaming() override;
    void stopStreaming() override;
    [[nodiscard]] bool isStreaming() const override { return running_; }
    SubscriptionToken subscribeToInterruptions(InterruptionHandler handler) override {
        return subscribers_.add(std::move(handler));
    }
    void unsubscribe(SubscriptionToken token) override { subscribers_.remove(token); }

  private:
    class OpenNode;

    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    bool streamOn();
    void watchNode();
    void unwatchNode();
    void onNodeActivity();
    void yield();
    void publishIdleHandle();
    // claimed: the handle may hold the camera without buffers (a start that failed part-way).
    void releaseBuffers(bool claimed = false);
    void onReadable();
    void fail(int error);

    std::shared_ptr<V4l2Io> io_;
    std::shared_ptr<V4l2CameraSharing> sharing_;
    std::unique_ptr<CameraNodeWatch> nodeWatch_;
    std::optional<CameraQueue::WatchId> nodeWatchId_;
    int startError_ = 0;  // errno of the ioctl a failed start stopped at
    std::shared_ptr<CaptureDevice> device_;
    std::unique_ptr<OpenNode> node_;
    FrameTarget output_;
    std::vector<Buffer> buffers_;
    std::optional<CameraQueue::WatchId> watch_;
    bool streaming_ = false;
    bool failed_ = false;
    std::atomic<bool> running_{false};
    InterruptionSubscribers subscribers_;
};

}  // namespace vertavo
