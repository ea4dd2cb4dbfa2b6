#include "camera/file_capture_session.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/camera_queue.h"

namespace vertavo {

namespace fs = std::filesystem;

namespace {

constexpr double kFolderFps = 2.0;
constexpr double kVideoFpsWhenUnknown = 30.0;

bool isImageFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kImageExtensions[] = {".png",  ".jpg",  ".jpeg", ".bmp", ".tif",
                                                   ".tiff", ".webp", ".ppm",  ".pgm"};
    return std::any_of(std::begin(kImageExtensions), std::end(kImageExtensions),
                       [&](const char* e) { return ext == e; });
}

// The detector takes 8-bit BGR or BGRA; bring anything else into that form.
cv::Mat asDetectorInput(cv::Mat image) {
    if (image.empty()) {
        return image;
    }
    if (image.depth() != CV_8U) {
        cv::Mat converted;
        image.convertTo(converted, CV_8U, image.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
        image = converted;
    }
    if (image.channels() == 1) {
        cv::Mat bgr;
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    }
    return image;
}

}  // namespace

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

// The helper thread of real-time pacing. It only waits and posts; the deliveries run on the
// camera queue. Everything here is guarded by `mutex`.
struct FileCaptureSession::Pacer {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool stepPending = false;
    double due = 0;  // realClock uptime of the next frame
    std::thread thread;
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

class FileCaptureSession::ImageFileFrame final : public CaptureFrame {
  public:
    explicit ImageFileFrame(const fs::path& path) : path_(path) {}
    [[nodiscard]] cv::Mat image() override {
        if (!read_) {
            read_ = true;
            image_ = asDetectorInput(cv::imread(path_.string(), cv::IMREAD_COLOR));
        }
        return image_;
    }

  private:
    const fs::path& path_;
    bool read_ = false;
    cv::Mat image_;
};

class FileCaptureSession::VideoFrame final : public CaptureFrame {
  public:
    // `compressed`: the capture hands out the frame's JPEG as it is stored (raw mode).
    VideoFrame(cv::VideoCapture& video, bool compressed) : video_(video), compressed_(compressed) {}
    [[nodiscard]] cv::Mat image() override {
        if (!retrieved_) {
            retrieved_ = true;
            cv::Mat frame;
            if (video_.retrieve(frame)) {
                if (compressed_) {
                    frame = frame.empty() ? cv::Mat() : cv::imdecode(frame, cv::IMREAD_COLOR);
                }
                image_ = asDetectorInput(frame);
            }
        }
        return image_;
    }

  private:
    cv::VideoCapture& video_;
    bool compressed_;
    bool retrieved_ = false;
    cv::Mat image_;
};

FileCaptureSession::FileCaptureSession(Options options) : options_(std::move(options)) {}

FileCaptureSession::~FileCaptureSession() {
    stopPacer();
}

std::shared_ptr<FileCaptureSession> FileCaptureSession::create(Options options,
                                                               std::string& error) {
    const fs::path source = options.source;
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (ec || !fs::exists(status)) {
        error = "Cannot read " + source.string() + ": no such file or folder.";
        return nullptr;
    }
    if (options.pacing == Pacing::realTime && !options.realClock) {
        error = "Real-time pacing needs a clock.";
        return nullptr;
    }
    if (options.fps && !(std::isfinite(*options.fps) && *options.fps > 0)) {
        error = "The frame rate must be a positive number.";
        return nullptr;
    }
    if (options.uniqueId.empty()) {
        options.uniqueId = "file:" + source.filename().string();
    }

    std::shared_ptr<FileCaptureSession> session(new FileCaptureSession(std::move(options)));
    if (fs::is_directory(status)) {
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && isImageFile(it->path())) {
                session->images_.push_back(it->path());
            }
        }
        if (ec) {
            error = "Cannot read the folder " + source.string() + ": " + ec.message() + ".";
            return nullptr;
        }
        if (session->images_.empty()) {
            error = "No images in " + source.string() +
                    " (expected .png, .jpg, .jpeg, .bmp, .tif, .tiff, .webp, .ppm or .pgm files).";
            return nullptr;
        }
        std::sort(session->images_.begin(), session->images_.end(),
                  [](const fs::path& a, const fs::path& b) {
                      return a.filename().string() < b.filename().string();
                  });
        session->fps_ = session->options_.fps.value_or(kFolderFps);
    } else {
        // The file backend only: OpenCV's default list goes on to camera backends that probe
        // real USB devices when a file does not open.
        if (!session->video_.open(source.string(), cv::CAP_FFMPEG) || !session->video_.isOpened()) {
            error = "Cannot open " + source.string() + " as a video.";
            return nullptr;
        }
        // Motion JPEG frames stand alone: grab them undecoded and decode only the frames whose
        // image is asked for, as a camera's MJPEG frames are. Must precede the first grab.
        const auto fourcc = static_cast<int>(session->video_.get(cv::CAP_PROP_FOURCC));
        session->compressedFrames_ = fourcc == cv::VideoWriter::fourcc('M', 'J', 'P', 'G') &&
                                     session->video_.set(cv::CAP_PROP_FORMAT, -1);
        if (!session->video_.grab()) {
            error = "Cannot read any frame from " + source.string() + ".";
            return nullptr;
        }
        session->firstGrabbed_ = true;
        const double own = session->video_.get(cv::CAP_PROP_FPS);
        const double ownFps = std::isfinite(own) && own > 0 ? own : kVideoFpsWhenUnknown;
        session->fps_ = session->options_.fps.value_or(ownFps);
        const double count = session->video_.get(cv::CAP_PROP_FRAME_COUNT);
        session->videoFrames_ =
            std::isfinite(count) && count > 0 ? static_cast<std::size_t>(count) : 0;
    }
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
    return images_.empty() ? videoFrames_ : images_.size();
}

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
    if (!(now >= start)) {
        return std::nullopt;
    }
    // A hair of slack, so a frame asked for exactly at its time is not taken as one early.
    return static_cast<std::size_t>(std::floor((now - start) * fps + 1e-9));
}

bool FileCaptureSession::deliverDue() {
    if (!options_.realClock) {
        return deliverOne();
    }
    const std::optional<std::size_t> due = frameDue(runStart_, options_.realClock->uptime(), fps_);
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
    if (!images_.empty()) {
        if (next_ >= images_.size()) {
            return false;
        }
        ++next_;
        return true;
    }
    if (firstGrabbed_) {
        firstGrabbed_ = false;
    } else if (!video_.grab()) {
        return false;
    }
    ++next_;
    return true;
}

void FileCaptureSession::unplugged() {
    if (endReported_) {
        return;
    }
    device_->unplug();
    running_ = false;
    ended();
    subscribers_.notify(Interruption::unplugged);
}

void FileCaptureSession::startPacer() {
    if (pacer_ || output_.queue == nullptr) {
        return;
    }
    pacer_ = std::make_shared<Pacer>();
    pacer_->due = runStart_ + static_cast<double>(next_) / fps_;
    pacer_->thread = std::thread([pacer = pacer_, clock = options_.realClock, queue = output_.queue,
                                  weak = weak_from_this()] {
        std::unique_lock lock(pacer->mutex);
        while (!pacer->stop) {
            if (pacer->stepPending) {
                pacer->wake.wait(lock);
                continue;
            }
            const double wait = pacer->due - clock->uptime();
            if (wait > 0) {
                pacer->wake.wait_for(lock, std::chrono::duration<double>(wait));
                continue;
            }
            pacer->stepPending = true;
            queue->post([weak] {
                if (const auto self = weak.lock()) {
                    self->paceStep();
                }
            });
        }
    });
}

void FileCaptureSession::stopPacer() {
    const std::shared_ptr<Pacer> pacer = std::move(pacer_);
    if (!pacer) {
        return;
    }
    {
        std::lock_guard lock(pacer->mutex);
        pacer->stop = true;
    }
    pacer->wake.notify_all();
    if (pacer->thread.joinable()) {
        pacer->thread.join();
    }
}

void FileCaptureSession::paceStep() {
    if (!pacer_) {
        return;
    }
    {
        std::lock_guard lock(pacer_->mutex);
        pacer_->stepPending = false;
    }
    if (!running_ || !output_.sink) {
        return;
    }
    if (!deliverDue()) {
        stopPacer();
        return;
    }
    {
        std::lock_guard lock(pacer_->mutex);
        pacer_->due = runStart_ + static_cast<double>(next_) / fps_;
    }
    pacer_->wake.notify_all();
}

bool FileCaptureSession::deliverOne() {
    const double frameTime = static_cast<double>(next_) / fps_;
    if (!images_.empty()) {
        if (next_ >= images_.size()) {
            return false;
        }
        const fs::path& path = images_[next_++];
        clock_->setFrameTime(frameTime);
        ImageFileFrame frame(path);
        output_.sink->captureOutput(frame);
        return true;
    }
    if (firstGrabbed_) {
        firstGrabbed_ = false;
    } else if (!video_.grab()) {
        return false;
    }
    ++next_;
    clock_->setFrameTime(frameTime);
    VideoFrame frame(video_, compressedFrames_);
    output_.sink->captureOutput(frame);
    return true;
}

void FileCaptureSession::ended() {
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
