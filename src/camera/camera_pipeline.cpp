#include "camera/camera_pipeline.h"

#include <limits>
#include <utility>
#include <vector>

#include "camera/frame_analysis.h"

namespace vertavo {

namespace {
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kDisplayPeriod = 1.0 / CameraPipeline::displayRate;
}  // namespace

// Everything here except the two callbacks (set before the first start) is touched only on the
// camera queue.
struct CameraPipeline::State final : CaptureFrameSink, std::enable_shared_from_this<State> {
    State(std::shared_ptr<CameraQueue> q, std::shared_ptr<CaptureDeviceProvider> d,
          std::shared_ptr<CaptureSession> s, DetectorFactory f, std::shared_ptr<const Clock> c)
        : queue(std::move(q)),
          devices(std::move(d)),
          session(std::move(s)),
          makeDetector(std::move(f)),
          clock(std::move(c)) {}

    std::shared_ptr<CameraQueue> queue;
    std::shared_ptr<CaptureDeviceProvider> devices;
    std::shared_ptr<CaptureSession> session;
    DetectorFactory makeDetector;
    std::shared_ptr<const Clock> clock;

    std::shared_ptr<CaptureInput> input;
    std::optional<CaptureOutput> output;
    std::vector<CaptureSession::ObserverToken> observers;
    std::int64_t generation = 0;
    double interval = kInitialInterval;
    double lastSample = kMinusInfinity;
    bool active = false;
    std::unique_ptr<FaceDetector> faceRequest;
    // Attached previews and when the next display frame is due.
    std::vector<std::shared_ptr<DisplayMailbox>> displays;
    double nextDisplay = kMinusInfinity;

    SampleCallback onSample;
    StatusCallback onStatus;

    void report(std::optional<std::string> error, std::optional<std::string> id) const {
        if (onStatus) {
            onStatus(std::move(error), std::move(id), generation);
        }
    }

    void removeObservers() {
        for (auto token : observers) {
            session->removeObserver(token);
        }
        observers.clear();
    }

    void start(std::int64_t g, double i) {
        generation = g;
        interval = i;
        lastSample = kMinusInfinity;

        if (!reusable()) {
            if (input) {
                tearDown();
            }
            if (auto error = configure()) {
                active = false;
                report(error->localizedDescription(), std::nullopt);
                return;
            }
        }

        if (faceRequest) {
            faceRequest->beginRun(i);  // what it tracked belongs to the last run
        }
        active = true;
        if (!session->isRunning()) {
            session->startRunning();
        }
        if (session->isRunning()) {
            report(std::nullopt, input->device()->uniqueId());
        } else {
            active = false;
            if (!session->startFoundCameraBusy()) {
                report(camera_messages::kCouldNotStart, std::nullopt);
            }
        }
    }

    // The configured camera is still connected and still the default one.
    [[nodiscard]] bool reusable() const {
        if (!input) {
            return false;
        }
        const auto device = input->device();
        if (!device || !device->isConnected()) {
            return false;
        }
        const auto current = devices->defaultVideoDevice();
        return current && current->uniqueId() == device->uniqueId();
    }

    void tearDown() {
        if (session->isRunning()) {
            session->stopRunning();
        }
        session->beginConfiguration();
        session->removeInput();
        if (output) {
            session->removeOutput();
        }
        session->commitConfiguration();
        input.reset();
        output.reset();
        removeObservers();
    }

    std::optional<CameraError> configure() {
        const auto device = devices->defaultVideoDevice();
        if (!device || !device->isConnected()) {
            return CameraError::noCamera();
        }
        CameraError error;
        auto newInput = session->makeInput(device, error);
        if (!newInput) {
            return error;
        }
        const CaptureOutput newOutput{this, queue.get()};

        session->beginConfiguration();
        session->setPreset640x480();
        if (!session->canAddInput(*newInput) || !session->canAddOutput(newOutput)) {
            session->commitConfiguration();
            return CameraError::unsupportedCamera();
        }
        session->addInput(newInput);
        session->addOutput(newOutput);
        input = std::move(newInput);
        output = newOutput;
        faceRequest = makeDetector ? makeDetector() : nullptr;
        for (auto kind : {CaptureNotification::runtimeError, CaptureNotification::wasInterrupted}) {
            observers.push_back(session->addObserver(kind, interruptionHandler()));
        }
        session->commitConfiguration();
        return std::nullopt;
    }

    // Runs on the posting thread and touches nothing there; the follow-up runs on the queue.
    // Both hold the pipeline weakly.
    std::function<void()> interruptionHandler() {
        return [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            self->queue->post([weak] {
                if (const auto pipeline = weak.lock()) {
                    pipeline->interrupted();
                }
            });
        };
    }

    void interrupted() {
        if (!active) {
            return;
        }
        active = false;
        report(camera_messages::kInterrupted, std::nullopt);
    }

    void stop(std::int64_t g) {
        generation = g;
        active = false;
        if (session->isRunning()) {
            session->stopRunning();
        }
    }

    void captureOutput(CaptureFrame& frame) override {
        if (!active) {
            return;
        }
        const double now = clock->uptime();
        offerForDisplay(frame, now);
        if (now - lastSample < interval) {
            return;
        }
        // The slot is used up before the frame is examined, even if it holds no image.
        lastSample = now;
        if (!faceRequest) {
            return;
        }
        // The detector asks the frame for what it reads; a frame without a picture gives nothing.
        std::optional<PoseMeasurement> measurement = FrameAnalysis::analyze(*faceRequest, frame);
        if (measurement && onSample) {
            onSample(std::move(*measurement), generation);
        }
    }

    void attach(std::shared_ptr<DisplayMailbox> mailbox) {
        pruneDisplays();
        if (displays.empty()) {
            nextDisplay = kMinusInfinity;  // a newly opened preview shows the next frame at once
        }
        displays.push_back(std::move(mailbox));
    }

    void pruneDisplays() {
        std::erase_if(displays, [](const auto& mailbox) { return mailbox->isClosed(); });
    }

    // Display frames keep a steady cadence: the next one is due a period after the previous due
    // time, so camera jitter does not halve the rate; after a gap the cadence starts afresh.
    void offerForDisplay(CaptureFrame& frame, double now) {
        pruneDisplays();
        if (displays.empty() || now < nextDisplay) {
            return;
        }
        nextDisplay = now - nextDisplay < kDisplayPeriod ? nextDisplay + kDisplayPeriod
                                                         : now + kDisplayPeriod;
        DisplayFrame display;
        if (!toDisplayFrame(frame.image(), now, display)) {
            return;
        }
        for (const auto& mailbox : displays) {
            mailbox->put(display);  // the pixels are shared read-only
        }
    }

    // End of life: no observer or running camera outlives the pipeline.
    void finish() {
        displays.clear();
        removeObservers();
        active = false;
        if (session->isRunning()) {
            session->stopRunning();
        }
        if (input || output) {
            session->beginConfiguration();
            session->removeInput();
            session->removeOutput();
            session->commitConfiguration();
        }
        input.reset();
        output.reset();
    }
};

CameraPipeline::CameraPipeline(std::shared_ptr<CaptureDeviceProvider> devices,
                               std::shared_ptr<CaptureSession> session,
                               DetectorFactory makeDetector, std::shared_ptr<const Clock> clock)
    : queue_(std::make_shared<CameraQueue>()),
      state_(std::make_shared<State>(queue_, std::move(devices), std::move(session),
                                     std::move(makeDetector), std::move(clock))) {}

CameraPipeline::~CameraPipeline() {
    queue_->post([state = state_] { state->finish(); });
    queue_->shutdown();
}

void CameraPipeline::setOnSample(SampleCallback callback) {
    state_->onSample = std::move(callback);
}

void CameraPipeline::setOnStatus(StatusCallback callback) {
    state_->onStatus = std::move(callback);
}

void CameraPipeline::start(std::int64_t generation, double interval) {
    queue_->post([state = state_, generation, interval] { state->start(generation, interval); });
}

void CameraPipeline::stop(std::int64_t generation) {
    queue_->post([state = state_, generation] { state->stop(generation); });
}

void CameraPipeline::setInterval(double interval) {
    queue_->post([state = state_, interval] {
        state->interval = interval;
        if (state->faceRequest) {
            state->faceRequest->changeInterval(interval);
        }
    });
}

PreviewAttachment CameraPipeline::attachPreview(QObject* receiver,
                                                DisplayMailbox::ShowCallback show) {
    auto mailbox = std::make_shared<DisplayMailbox>(receiver, std::move(show));
    queue_->post([state = state_, mailbox] { state->attach(mailbox); });
    return PreviewAttachment(std::move(mailbox));
}

const std::shared_ptr<CaptureSession>& CameraPipeline::session() const {
    return state_->session;
}

CameraQueue& CameraPipeline::queue() {
    return *queue_;
}

void CameraPipeline::waitUntilIdle() {
    queue_->waitUntilIdle();
}

}  // namespace vertavo
