#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/capture_device_provider.h"
#include "camera/capture_session.h"
#include "camera/interruption_subscribers.h"
#include "core/clock.h"

namespace vertavo {

class CameraQueue;
class FileFrameSource;

// A capture session whose camera is a video file or a folder of images (every
// .png/.jpg/.jpeg/.bmp/.tif/.tiff/.webp/.ppm/.pgm file, sorted by name, one frame each at `fps`).
// A Motion JPEG AVI file is read with the program's own JPEG decoder; other videos with
// cv::VideoCapture, images with OpenCV's codecs (see file_frame_source.h). Frames come through the
// same port as a real camera and reach the real pipeline on its camera queue, so a run over the
// same input always gives the same timeline.
//
// Time: frame i has the frame time t = i / fps. Just before frame i is delivered, clock() reads
// uptime = startUptime + t and wall clock = startWall + t. Give this clock to the pipeline (and
// to whatever else should see the recording's time).
//
// Real-time pacing instead plays the input as a camera would: frame i is due at
// start + i / fps on `realClock` (the clock the pipeline and the monitor read), where start is
// the uptime of startStreaming (less the frames already shown, after a pause). The camera queue
// waits for each due time and delivers the frame then; frames whose time passed while the queue
// was busy are skipped. At the end of the input the camera behaves like one that
// was unplugged: the device reports itself disconnected and the session posts an unplugged
// interruption and stops streaming, so the input is played once through.
//
// Frames are converted lazily and only as far as asked: a skipped Motion JPEG frame is not even
// read, another video's is only grabbed, a skipped image file is never read. Frames keep their
// own size (the detector takes any size). An image that cannot be decoded, or a video frame that
// cannot be retrieved, is a frame without an image.
//
// Typical use:
//   std::string error;
//   auto session = FileCaptureSession::create({.source = path, .fps = 2.0}, error);
//   if (!session) { report(error); return 2; }
//   CameraPipeline pipeline(session->devices(), session, makeDetector, session->clock());
//   pipeline.start(1, 0.5);   // frames flow back to back until the end, then onEnd runs
class FileCaptureSession final : public CaptureSession,
                                 public std::enable_shared_from_this<FileCaptureSession> {
  public:
    enum class Pacing {
        free,      // after startStreaming, every frame follows the previous one on the queue
        manual,    // frames only come through deliverNext() or deliverDue()
        realTime,  // frames at their due times on realClock (see above)
    };

    struct Options {
        std::filesystem::path source{};
        // Frames per second of the frame time. Folder: default 2. Video: default the file's own
        // rate (30 when it reports none).
        std::optional<double> fps{};
        double startUptime = 0.0;
        WallTime startWall = 1'767'225'600.0;  // 2026-01-01 00:00:00 UTC
        Pacing pacing = Pacing::free;
        // Unique id of the file camera; default "file:" followed by the source's file name.
        std::string uniqueId{};
        // Called once on the camera queue when the input is exhausted (no further frame comes).
        std::function<void()> onEnd{};
        // The clock of real-time pacing (its uptime); required for Pacing::realTime, and lets
        // deliverDue() pace frames under manual pacing.
        std::shared_ptr<const Clock> realClock{};
        // With a real clock, the rate the camera is asked for, as a real camera is asked for
        // fewer frames than it can give: only every deliveryStep()-th frame is delivered, the
        // ones between passed over unread, their times kept. Absent: every frame.
        std::optional<double> deliveryFps{};
    };

    // Real-time pacing: the frame due at `now` for a run whose frame 0 was due at `start`
    // (the last frame whose time has come); nothing before `start`.
    [[nodiscard]] static std::optional<std::size_t> frameDue(double start, double now, double fps);

    // Which frames a camera asked for `deliveryFps` delivers of an input of `fps`: every n-th,
    // n the largest whole step that keeps the rate at or above the one asked (1 when none is
    // asked, or the input is no faster).
    [[nodiscard]] static std::size_t deliveryStep(double fps, std::optional<double> deliveryFps);

    // Opens the source now. On failure returns nullptr and sets `error` to a clear message
    // (missing path, no images in the folder, a video that cannot be opened or read).
    static std::shared_ptr<FileCaptureSession> create(Options options, std::string& error);

    ~FileCaptureSession() override;

    // One camera, this file, always connected and never in use by another application.
    [[nodiscard]] std::shared_ptr<CaptureDeviceProvider> devices() const;
    // The recording's time (thread-safe).
    [[nodiscard]] std::shared_ptr<Clock> clock() const;
    // Frames per second of the frame time, as chosen.
    [[nodiscard]] double fps() const { return fps_; }
    // Images in the folder, or the video's own frame count (an estimate for some containers).
    [[nodiscard]] std::size_t frameCount() const;

    // Manual pacing: delivers the next `count` frames on `queue` (the pipeline's), each only if
    // the session is streaming then. Thread-safe.
    void deliverNext(CameraQueue& queue, int count = 1);

    // Camera queue, with a real clock: delivers the frame due now, skipping those whose time
    // has passed; nothing when no frame is due yet. At the end of the input the camera counts as
    // unplugged (see above) and this returns false.
    bool deliverDue();

    // CaptureSession (camera queue, but for the subscription).
    [[nodiscard]] std::optional<CameraError> open(const std::shared_ptr<CaptureDevice>& device,
                                                  FrameTarget target) override;
    [[nodiscard]] std::shared_ptr<CaptureDevice> openedDevice() const override;
    void close() override;
    StartResult startStreaming() override;
    void stopStreaming() override;
    [[nodiscard]] bool isStreaming() const override;
    // Once the input has ended: that it reached its last frame, or which frame it could not read.
    [[nodiscard]] std::optional<std::string> endMessage() const override;
    // Only the end of a real-time input interrupts (see unplugged()).
    SubscriptionToken subscribeToInterruptions(InterruptionHandler handler) override;
    void unsubscribe(SubscriptionToken token) override;

  private:
    class Device;
    class Provider;
    class FileClock;

    explicit FileCaptureSession(Options options);

    // Camera queue: delivers the next frame, if any; false at the end of the input.
    bool deliverOne();
    // Camera queue: passes over the next frame without reading it; false at the end.
    bool skipOne();
    void freeRun();
    void ended();
    // The input ran out under real-time pacing: the camera goes as if unplugged.
    void unplugged();
    void startPacer();
    void stopPacer();
    void schedulePaceStep();
    void paceStep();

    Options options_;
    double fps_ = 2.0;
    std::unique_ptr<FileFrameSource> source_;
    std::shared_ptr<Device> device_;
    std::shared_ptr<FileClock> clock_;

    // Camera queue only.
    std::shared_ptr<CaptureDevice> opened_;
    FrameTarget output_;
    std::size_t next_ = 0;
    double runStart_ = 0;  // realClock uptime at which frame 0 of this run was due
    bool pacing_ = false;
    std::uint64_t pacingRun_ = 0;  // a step scheduled for an earlier run is dropped
    bool chainPending_ = false;
    bool endReported_ = false;
    std::optional<std::string> endMessage_;
    std::atomic<bool> running_{false};
    InterruptionSubscribers subscribers_;
};

}  // namespace vertavo
