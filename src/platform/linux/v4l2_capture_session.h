#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "camera/camera_queue.h"
#include "camera/capture_session.h"
#include "platform/linux/camera_node_watch.h"
#include "platform/linux/v4l2_camera_sharing.h"
#include "platform/linux/v4l2_frame.h"
#include "platform/linux/v4l2_io.h"

namespace vertavo {

// A capture session on a V4L2 camera node, streaming with memory-mapped buffers on the camera
// queue itself (the node is watched by the queue between tasks).
//
// Configuration opens the node and negotiates 640x480 in YUYV, else MJPEG (whichever the camera
// offers). The start asks for the slowest frame rate the camera lists at 5 frames per second or
// more (its fastest when all are slower; 15 when it lists none), since only one frame per
// sampling interval is read. startRunning sets
// the format, maps four buffers and starts streaming; stopRunning stops it and hands the buffers
// back, so a paused pipeline keeps only an open node and never blocks another application.
//
// When several buffers are ready only the newest is delivered; the others go straight back to
// the driver. A frame the pipeline skips costs one dequeue and one requeue: the picture is
// converted to BGR only when the pipeline asks for its image. ENODEV (unplugged) or another
// streaming error posts one notification per run, stops watching the node and stops running.
//
// With a sharing state, the session also watches the node (CameraNodeWatch, checked before
// anything else on the queue) and yields the moment another process opens it while we stream:
// STREAMOFF, unmap, REQBUFS 0, keeping the handle, so the other application's first claim on
// the camera succeeds. It then reports nothing: the tick finds the camera in use and pauses.
// A start that finds the camera owned by another handle (EBUSY) likewise reports
// startFoundCameraBusy instead of an error.
//
// Must be stopped on the camera queue before it is destroyed (the pipeline does so).
class V4l2CaptureSession final : public CaptureSession {
  public:
    explicit V4l2CaptureSession(std::shared_ptr<V4l2Io> io = V4l2Io::system(),
                                std::shared_ptr<V4l2CameraSharing> sharing = nullptr)
        : io_(std::move(io)), sharing_(std::move(sharing)) {}
    ~V4l2CaptureSession() override;
    V4l2CaptureSession(const V4l2CaptureSession&) = delete;
    V4l2CaptureSession& operator=(const V4l2CaptureSession&) = delete;

    std::shared_ptr<CaptureInput> makeInput(const std::shared_ptr<CaptureDevice>& device,
                                            CameraError& error) override;
    void beginConfiguration() override {}
    void commitConfiguration() override {}
    void setPreset640x480() override {}
    [[nodiscard]] bool canAddInput(const CaptureInput& input) override;
    [[nodiscard]] bool canAddOutput(const CaptureOutput& output) override;
    void addInput(std::shared_ptr<CaptureInput> input) override;
    void addOutput(const CaptureOutput& output) override;
    void removeInput() override;
    void removeOutput() override;
    void startRunning() override;
    void stopRunning() override;
    [[nodiscard]] bool isRunning() const override { return running_; }
    [[nodiscard]] bool startFoundCameraBusy() const override { return startBusy_; }
    ObserverToken addObserver(CaptureNotification kind, std::function<void()> handler) override;
    void removeObserver(ObserverToken token) override;

    class Input;

  private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    bool startStreaming();
    void watchNode();
    void unwatchNode();
    void onNodeActivity();
    void yield();
    void publishIdleHandle();
    // claimed: the handle may hold the camera without buffers (a start that failed part-way).
    void releaseBuffers(bool claimed = false);
    void onReadable();
    void fail(int error);
    void notify(CaptureNotification kind);

    std::shared_ptr<V4l2Io> io_;
    std::shared_ptr<V4l2CameraSharing> sharing_;
    std::unique_ptr<CameraNodeWatch> nodeWatch_;
    std::optional<CameraQueue::WatchId> nodeWatchId_;
    bool startBusy_ = false;
    int startError_ = 0;  // errno of the ioctl a failed start stopped at
    std::shared_ptr<Input> input_;
    CaptureOutput output_;
    std::vector<Buffer> buffers_;
    std::optional<CameraQueue::WatchId> watch_;
    bool streaming_ = false;
    bool failed_ = false;
    std::atomic<bool> running_{false};

    std::mutex observersMutex_;
    std::map<ObserverToken, std::pair<CaptureNotification, std::function<void()>>> observers_;
    ObserverToken nextToken_ = 1;
};

}  // namespace vertavo
