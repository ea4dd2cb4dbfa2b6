/*
 * Plays a video file or an image folder through the capture session interface, as if it were a
 * camera. create() checks the options and opens the source, open() binds the sink and queue that
 * receive frames, and startStreaming() then picks what drives delivery. Free running, real-time
 * pacing and manual requests all reach deliverOne(), which advances the source, moves the
 * session's clock and hands the frame to the sink. They share one position, next_, which survives
 * a stop, so a later start goes on from there. Queued work holds only weak pointers and checks the
 * session's state again when it runs.
 */
#include "camera/file_capture_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "camera/camera_queue.h"
#include "camera/file_frame_source.h"

namespace vertavo {

namespace fs = std::filesystem;

namespace {

constexpr double kFolderFps = 2.0;
constexpr double kVideoFpsWhenUnknown = 30.0;

}  // namespace

// The connection flag is atomic because it may be read off the camera queue. It goes one way: once
// unplug() clears it, nothing sets it again.
class FileCaptureSession::Device final : public CaptureDevice {
  public:
    Device(std::string id, fs::path source) : id_(std::move(id)), source_(std::move(source)) {}
    [[nodiscard]] std::string uniqueId() const override { return id_; }
    [[nodiscard]] bool isConnected() const override { return connected_; }
    [[nodiscard]] bool isInUseByAnotherApplication() const override { return false; }
    [[nodiscard]] fs::path path() const override { return source_; }
    void unplug() { connected_ = false; }

  private:
    std::string id_;
    fs::path source_;
    std::atomic<bool> connected_{true};
};

class FileCaptureSession::Provider final : public CaptureDeviceProvider {
  public:
    explicit Provider(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    [[nodiscard]] std::shared_ptr<CaptureDevice> defaultVideoDevice() const override {
        return device_;
    }

  private:
    std::shared_ptr<CaptureDevice> device_;
};

// Time stands still between frames and moves only through setFrameTime(). The two start values
// never change after construction, so the atomic offset is all that readers on other threads share
// with the camera queue.
class FileCaptureSession::FileClock final : public Clock {
  public:
    FileClock(double startUptime, WallTime startWall)
        : startUptime_(startUptime), startWall_(startWall) {}
    [[nodiscard]] WallTime now() const override { return startWall_ + frameTime_.load(); }
    [[nodiscard]] double uptime() const override { return startUptime_ + frameTime_.load(); }
    void setFrameTime(double t) { frameTime_.store(t); }

  private:
    double startUptime_;
    WallTime startWall_;
    std::atomic<double> frameTime_{0.0};
};

FileCaptureSession::FileCaptureSession(Options options) : options_(std::move(options)) {}

FileCaptureSession::~FileCaptureSession() = default;

std::shared_ptr<FileCaptureSession> FileCaptureSession::create(Options options,
                                                               std::string& error) {
    const fs::path source = options.source;
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (ec || !fs::exists(status)) {
        error = "Cannot read " + source.string() + ": no such file or folder.";
        return nullptr;
    }
    // A FIFO or a device would block the start (or never end): only files and folders play.
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
        error = "Cannot read " + source.string() + ": it is neither a regular file nor a folder.";
        return nullptr;
    }
    // schedulePaceStep() dereferences realClock without a check, so real-time pacing must not get
    // past here without one.
    if (options.pacing == Pacing::realTime && !options.realClock) {
        error = "Real-time pacing needs a clock.";
        return nullptr;
    }
    // Frame times and due times divide by this rate, so zero, negative, infinite and NaN values
    // are all refused.
    if (options.fps && !(std::isfinite(*options.fps) && *options.fps > 0)) {
        error = "The frame rate must be a positive number.";
        return nullptr;
    }
    // For a source /clips/desk.avi the id becomes "file:desk.avi". open() accepts only a device
    // that carries this id.
    if (options.uniqueId.empty()) {
        options.uniqueId = "file:" + source.filename().string();
    }

    // The constructor is private, which rules out std::make_shared. The session must be owned by a
    // shared_ptr, since its queued tasks rely on weak_from_this().
    std::shared_ptr<FileCaptureSession> session(new FileCaptureSession(std::move(options)));
    const bool folder = fs::is_directory(status);
    session->source_ = openFileFrameSource(source, folder, error);
    if (!session->source_) {
        return nullptr;
    }
    const double ownFps =
        folder ? kFolderFps : session->source_->ownFps().value_or(kVideoFpsWhenUnknown);
    session->fps_ = session->options_.fps.value_or(ownFps);
    session->device_ =
        std::make_shared<Device>(session->options_.uniqueId, session->options_.source);
    session->clock_ =
        std::make_shared<FileClock>(session->options_.startUptime, session->options_.startWall);
    return session;
}

std::shared_ptr<CaptureDeviceProvider> FileCaptureSession::devices() const {
    return std::make_shared<Provider>(device_);
}

std::shared_ptr<Clock> FileCaptureSession::clock() const {
    return clock_;
}

std::size_t FileCaptureSession::frameCount() const {
    return source_->frameCount();
}

// Each frame is a task of its own that checks the state when it runs, so those still queued after
// a stop do nothing. A count of zero or less posts nothing.
void FileCaptureSession::deliverNext(CameraQueue& queue, int count) {
    for (int i = 0; i < count; ++i) {
        queue.post([weak = weak_from_this()] {
            if (const auto self = weak.lock(); self && self->running_ && self->output_.sink) {
                if (!self->deliverOne()) {
                    self->ended();
                }
            }
        });
    }
}

std::optional<std::size_t> FileCaptureSession::frameDue(double start, double now, double fps) {
    // Written as a negation so that a NaN time also gives no frame.
    if (!(now >= start)) {
        return std::nullopt;
    }
    // A hair of slack, so a frame asked for exactly at its time is not taken as one early.
    return static_cast<std::size_t>(std::floor((now - start) * fps + 1e-9));
}

std::size_t FileCaptureSession::deliveryStep(double fps, std::optional<double> deliveryFps) {
    // The negated comparisons also catch NaN; any unusable rate means that every frame is
    // delivered.
    if (!deliveryFps || !(*deliveryFps > 0) || !std::isfinite(*deliveryFps) || !(fps > 0)) {
        return 1;
    }
    // A hair of slack, so that 15 frames a second asked for 5 gives every third exactly.
    return std::max<std::size_t>(1,
                                 static_cast<std::size_t>(std::floor(fps / *deliveryFps + 1e-9)));
}

bool FileCaptureSession::deliverDue() {
    if (!options_.realClock) {
        return deliverOne();
    }
    std::optional<std::size_t> due = frameDue(runStart_, options_.realClock->uptime(), fps_);
    // The last frame due that the camera delivers at its rate.
    const std::size_t step = deliveryStep(fps_, options_.deliveryFps);
    // Rounds down to a frame the camera delivers: with a step of 3, due frame 7 becomes 6. If
    // next_ is 3, frames 3 to 5 are then skipped and 6 is delivered, leaving next_ at 7. A call
    // while frame 8 is due rounds to 6 again and returns without a frame.
    if (due) {
        *due -= *due % step;
    }
    if (!due || *due < next_) {
        return true;
    }
    while (next_ < *due) {
        if (!skipOne()) {
            unplugged();
            return false;
        }
    }
    if (!deliverOne()) {
        unplugged();
        return false;
    }
    return true;
}

bool FileCaptureSession::skipOne() {
    if (!source_->advance()) {
        return false;
    }
    ++next_;
    return true;
}

void FileCaptureSession::unplugged() {
    if (endReported_) {
        return;
    }
    // A frame count the file states tells a damaged file from one that has simply ended.
    const std::size_t count = source_->frameCount();
    // next_ is the zero-based index of the frame that failed, and the message counts from one.
    // With 10 frames stated, a failure at index 4 names frame 5, while one at index 9 counts as
    // the normal end.
    endMessage_ = count > 0 && next_ + 1 < count
                      ? "The file camera could not read frame " + std::to_string(next_ + 1) + "."
                      : std::string("The file camera reached its last frame.");
    // The message, the disconnected device and the stopped state are all in place before onEnd and
    // the subscribers run, so their handlers see the final state.
    device_->unplug();
    running_ = false;
    ended();
    subscribers_.notify(Interruption::unplugged);
}

void FileCaptureSession::startPacer() {
    if (pacing_ || output_.queue == nullptr) {
        return;
    }
    pacing_ = true;
    // A delayed step cannot be withdrawn from the queue. Without a new number, a stop and quick
    // restart would let the old step carry on beside the new one, and two chains would pace the
    // same input.
    ++pacingRun_;
    schedulePaceStep();
}

void FileCaptureSession::stopPacer() {
    pacing_ = false;
}

// The queue itself waits for the due time, as it waits for a real camera's next buffer: no
// thread of its own to wake.
void FileCaptureSession::schedulePaceStep() {
    // The next frame the camera delivers at its rate.
    const std::size_t step = deliveryStep(fps_, options_.deliveryFps);
    // Rounds up to the next multiple of the step: with a step of 3, next_ 7 gives 9, while 6 stays
    // 6.
    const std::size_t due = (next_ + step - 1) / step * step;
    // A due time already past gives a negative wait, which is raised to zero so the step runs as
    // soon as the queue allows.
    const double wait = runStart_ + static_cast<double>(due) / fps_ - options_.realClock->uptime();
    const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, wait)));
    output_.queue->postAfter(delay, [weak = weak_from_this(), run = pacingRun_] {
        const auto self = weak.lock();
        if (self && self->pacing_ && self->pacingRun_ == run) {
            self->paceStep();
        }
    });
}

void FileCaptureSession::paceStep() {
    if (!running_ || !output_.sink || !deliverDue()) {
        stopPacer();
        return;
    }
    schedulePaceStep();
}

bool FileCaptureSession::deliverOne() {
    // Taken before next_ moves on, so frame 30 at 15 frames a second gets time 2.0. The clock is
    // set before the sink is called, so the sink reads this frame's time. At the end of the input
    // neither next_ nor the clock changes.
    const double frameTime = static_cast<double>(next_) / fps_;
    if (!source_->advance()) {
        return false;
    }
    ++next_;
    clock_->setFrameTime(frameTime);
    output_.sink->captureOutput(source_->current());
    return true;
}

void FileCaptureSession::ended() {
    // Several queued requests can each run into the end; the flag keeps onEnd to a single call.
    if (!endReported_) {
        endReported_ = true;
        if (options_.onEnd) {
            options_.onEnd();
        }
    }
}

// One frame per queue task, so requests posted meanwhile (stop, a new interval) come in between.
void FileCaptureSession::freeRun() {
    if (chainPending_ || output_.queue == nullptr) {
        return;
    }
    chainPending_ = true;
    output_.queue->post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        // Cleared before delivery, since freeRun() below would otherwise return without posting
        // the next task. While it is set, a stop and restart reuses the waiting task instead of
        // starting a second chain.
        self->chainPending_ = false;
        if (!self->running_ || !self->output_.sink) {
            return;
        }
        if (self->deliverOne()) {
            self->freeRun();
        } else {
            self->ended();
        }
    });
}

std::optional<CameraError> FileCaptureSession::open(const std::shared_ptr<CaptureDevice>& device,
                                                    FrameTarget target) {
    if (!device || device->uniqueId() != options_.uniqueId) {
        return CameraError::noCamera();
    }
    // One device at a time: a second open() is refused until close() has released the first.
    if (opened_ || target.sink == nullptr || target.queue == nullptr) {
        return CameraError::unsupportedCamera();
    }
    opened_ = device;
    output_ = target;
    return std::nullopt;
}

std::shared_ptr<CaptureDevice> FileCaptureSession::openedDevice() const {
    return opened_;
}

void FileCaptureSession::close() {
    stopStreaming();
    opened_.reset();
    output_ = {};
}

CaptureSession::StartResult FileCaptureSession::startStreaming() {
    if (running_) {
        return StartResult::streaming;
    }
    if (!opened_) {
        return StartResult::failed;
    }
    if (endReported_ && options_.pacing == Pacing::realTime) {
        return StartResult::failed;  // played once through: the camera is gone
    }
    running_ = true;
    if (options_.realClock) {
        // Resume where the last run stopped, the next frame due now.
        runStart_ = options_.realClock->uptime() - static_cast<double>(next_) / fps_;
    }
    // Manual pacing starts nothing here; frames wait for deliverNext() or deliverDue().
    if (options_.pacing == Pacing::free) {
        freeRun();
    } else if (options_.pacing == Pacing::realTime) {
        startPacer();
    }
    return StartResult::streaming;
}

void FileCaptureSession::stopStreaming() {
    running_ = false;
    stopPacer();
}

std::optional<std::string> FileCaptureSession::endMessage() const {
    return endMessage_;
}

bool FileCaptureSession::isStreaming() const {
    return running_;
}

CaptureSession::SubscriptionToken FileCaptureSession::subscribeToInterruptions(
    InterruptionHandler handler) {
    return subscribers_.add(std::move(handler));
}

void FileCaptureSession::unsubscribe(SubscriptionToken token) {
    subscribers_.remove(token);
}

}  // namespace vertavo
