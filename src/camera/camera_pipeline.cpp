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

    // The interruption subscription of the open camera.
    std::optional<CaptureSession::SubscriptionToken> interruptions;
    std::int64_t generation = 0;
    double interval = kInitialInterval;
    double lastSample = kMinusInfinity;
    // The face the last reading found, handed to the previews with every frame.
    std::optional<NormalizedRect> lastFace;
    // The monitor's word that a calibration runs; every detector hears it.
    bool calibrating = false;
    bool active = false;
    std::unique_ptr<FaceDetector> detector;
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

    void start(std::int64_t g, double i) {
        generation = g;
        interval = i;
        lastSample = kMinusInfinity;
        lastFace.reset();

        if (!reusable()) {
            if (session->openedDevice()) {
                tearDown();
            }
            if (auto error = openDefaultCamera()) {
                active = false;
                report(error->message, std::nullopt);
                return;
            }
        }

        if (detector) {
            detector->beginRun(i);  // what it tracked belongs to the last run
        }
        active = true;
        const CaptureSession::StartResult result = session->isStreaming()
                                                       ? CaptureSession::StartResult::streaming
                                                       : session->startStreaming();
        switch (result) {
            case CaptureSession::StartResult::streaming:
                report(std::nullopt, session->openedDevice()->uniqueId());
                break;
            case CaptureSession::StartResult::cameraBusy:
                active = false;  // no error: the monitor's tick finds the camera in use
                break;
            case CaptureSession::StartResult::failed:
                active = false;
                report(session->endMessage().value_or(camera_messages::kCouldNotStart),
                       std::nullopt);
                break;
        }
    }

    // The open camera is still connected and still the default one.
    [[nodiscard]] bool reusable() const {
        const auto device = session->openedDevice();
        if (!device || !device->isConnected()) {
            return false;
        }
        const auto current = devices->defaultVideoDevice();
        return current && current->uniqueId() == device->uniqueId();
    }

    // The one way a camera is let go, for a stale camera and at the end alike. The subscription
    // goes first, so nothing the closing camera reports reaches the pipeline.
    void tearDown() {
        if (interruptions) {
            session->unsubscribe(*interruptions);
            interruptions.reset();
        }
        if (session->isStreaming()) {
            session->stopStreaming();
        }
        if (session->openedDevice()) {
            session->close();
        }
    }

    std::optional<CameraError> openDefaultCamera() {
        const auto device = devices->defaultVideoDevice();
        if (!device || !device->isConnected()) {
            CameraError error = CameraError::noCamera();
            error.message = session->endMessage().value_or(error.message);
            return error;
        }
        if (auto error = session->open(device, FrameTarget{this, queue.get()})) {
            return error;
        }
        detector = makeDetector ? makeDetector() : nullptr;
        if (detector) {
            detector->setCalibrating(calibrating);
        }
        interruptions = session->subscribeToInterruptions(interruptionHandler());
        return std::nullopt;
    }

    // Runs on the posting thread and touches nothing there; the follow-up runs on the queue.
    // Both hold the pipeline weakly.
    CaptureSession::InterruptionHandler interruptionHandler() {
        return [weak = weak_from_this()](CaptureSession::Interruption /*kind*/) {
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
        report(session->endMessage().value_or(camera_messages::kInterrupted), std::nullopt);
    }

    void stop(std::int64_t g) {
        generation = g;
        active = false;
        if (session->isStreaming()) {
            session->stopStreaming();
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
        if (!detector) {
            return;
        }
        // The detector asks the frame for what it reads; a frame without a picture gives nothing.
        std::optional<PoseMeasurement> measurement =
            FrameAnalysis::analyze(*detector, frame, &lastFace);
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
        display.face = lastFace;
        for (const auto& mailbox : displays) {
            mailbox->put(display);  // the pixels are shared read-only
        }
    }

    // End of life: no subscription or open camera outlives the pipeline.
    void finish() {
        displays.clear();
        active = false;
        tearDown();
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
        if (state->detector) {
            state->detector->changeInterval(interval);
        }
    });
}

void CameraPipeline::setCalibrating(bool calibrating) {
    queue_->post([state = state_, calibrating] {
        state->calibrating = calibrating;
        if (state->detector) {
            state->detector->setCalibrating(calibrating);
        }
    });
}

PreviewAttachment CameraPipeline::attachPreview(QObject* receiver,
                                                DisplayMailbox::ShowCallback show) {
    auto mailbox = std::make_shared<DisplayMailbox>(receiver, std::move(show));
    queue_->post([state = state_, mailbox] { state->attach(mailbox); });
    return PreviewAttachment(std::move(mailbox));
}

CameraQueue& CameraPipeline::queue() {
    return *queue_;
}

void CameraPipeline::waitUntilIdle() {
    queue_->waitUntilIdle();
}

}  // namespace vertavo
