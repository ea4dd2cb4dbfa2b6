#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera_queue.h"
#include "camera/capture_device_provider.h"
#include "camera/capture_session.h"
#include "camera/face_detector.h"
#include "camera/interruption_subscribers.h"
#include "fakes/fake_clock.h"

namespace vertavo::testing {

// A camera whose presence the test switches.
class FakeCaptureDevice final : public CaptureDevice {
  public:
    explicit FakeCaptureDevice(std::string id) : id_(std::move(id)) {}
    [[nodiscard]] std::string uniqueId() const override { return id_; }
    [[nodiscard]] bool isConnected() const override { return connected_; }
    [[nodiscard]] bool isInUseByAnotherApplication() const override { return inUse_; }
    [[nodiscard]] std::filesystem::path path() const override { return {}; }
    void setConnected(bool connected) { connected_ = connected; }
    void setInUse(bool inUse) { inUse_ = inUse; }

  private:
    std::string id_;
    std::atomic<bool> connected_{true};
    std::atomic<bool> inUse_{false};
};

class FakeDeviceProvider final : public CaptureDeviceProvider {
  public:
    [[nodiscard]] std::shared_ptr<CaptureDevice> defaultVideoDevice() const override {
        std::lock_guard lock(mutex_);
        return device_;
    }
    void setDefault(std::shared_ptr<CaptureDevice> device) {
        std::lock_guard lock(mutex_);
        device_ = std::move(device);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<CaptureDevice> device_;
};

// A frame that counts its conversions: of the whole picture and of regions alike.
class FakeCaptureFrame final : public CaptureFrame {
  public:
    FakeCaptureFrame(cv::Mat image, std::atomic<int>& conversions)
        : image_(std::move(image)), conversions_(conversions) {}
    [[nodiscard]] cv::Size size() override { return image_.size(); }
    [[nodiscard]] cv::Mat image() override {
        ++conversions_;
        return image_;
    }
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override {
        ++conversions_;
        return pictureRegion(image_, area, reduction);
    }

  private:
    cv::Mat image_;
    std::atomic<int>& conversions_;
};

// A capture session driven by the test: scripted failures, frames and interruptions. The script
// fields are set before the request that reads them; the counters and the call log are read
// after CameraPipeline::waitUntilIdle(). Both hand-offs go through the queue's lock.
class FakeCaptureSession final : public CaptureSession {
  public:
    // Script.
    std::optional<CameraError> openError;  // open fails with it, as the platform's error
    bool formatFits = true;                // else open fails as an unsupported camera
    StartResult startResult = StartResult::streaming;

    // What the pipeline did.
    int opens = 0;  // that succeeded
    int closes = 0;
    int starts = 0;
    int stops = 0;
    // Every call in order: "open <id>", "subscribe", "start", "stop", "unsubscribe", "close".
    std::vector<std::string> calls;
    std::atomic<int> conversions{0};

    explicit FakeCaptureSession(FakeClock* clock = nullptr) : clock_(clock) {}

    // The queue frames are delivered on (the pipeline's), known before any opening so a frame
    // delivered right after a start request is ordered after it.
    void setQueue(CameraQueue* queue) { queue_ = queue; }

    // Delivers one frame on the camera queue, to the target if the session streams to one; when
    // a clock was given, its uptime is set to `uptime` on the queue first.
    void deliverFrame(double uptime, cv::Mat image = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))) {
        queue_->post([this, uptime, image = std::move(image)] {
            if (clock_ != nullptr) {
                clock_->setUptime(uptime);
            }
            CaptureFrameSink* sink = nullptr;
            {
                std::lock_guard lock(mutex_);
                sink = target_.sink;
            }
            if (streaming_ && sink != nullptr) {
                FakeCaptureFrame frame(image, conversions);
                sink->captureOutput(frame);
            }
        });
    }

    // Posts an interruption from the calling thread, as a platform would.
    void post(Interruption kind) { subscribers_.notify(kind); }

    [[nodiscard]] std::size_t subscriptionCount() const { return subscribers_.size(); }
    [[nodiscard]] bool isOpen() const { return openedDevice() != nullptr; }

    // CaptureSession.
    std::optional<CameraError> open(const std::shared_ptr<CaptureDevice>& device,
                                    FrameTarget target) override {
        if (openError) {
            return openError;
        }
        if (!formatFits) {
            return CameraError::unsupportedCamera();
        }
        ++opens;
        calls.push_back("open " + device->uniqueId());
        std::lock_guard lock(mutex_);
        device_ = device;
        target_ = target;
        return std::nullopt;
    }
    [[nodiscard]] std::shared_ptr<CaptureDevice> openedDevice() const override {
        std::lock_guard lock(mutex_);
        return device_;
    }
    void close() override {
        ++closes;
        calls.emplace_back("close");
        streaming_ = false;
        std::lock_guard lock(mutex_);
        device_.reset();
        target_ = {};
    }
    StartResult startStreaming() override {
        ++starts;
        calls.emplace_back("start");
        streaming_ = startResult == StartResult::streaming;
        return startResult;
    }
    void stopStreaming() override {
        ++stops;
        calls.emplace_back("stop");
        streaming_ = false;
    }
    [[nodiscard]] bool isStreaming() const override { return streaming_; }
    SubscriptionToken subscribeToInterruptions(InterruptionHandler handler) override {
        calls.emplace_back("subscribe");
        return subscribers_.add(std::move(handler));
    }
    void unsubscribe(SubscriptionToken token) override {
        calls.emplace_back("unsubscribe");
        subscribers_.remove(token);
    }

    // Lets the test say the session stopped by itself (as an unplugged camera does).
    void setStreaming(bool streaming) { streaming_ = streaming; }

  private:
    FakeClock* clock_;
    CameraQueue* queue_ = nullptr;
    std::atomic<bool> streaming_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<CaptureDevice> device_;
    FrameTarget target_;
    InterruptionSubscribers subscribers_;
};

// A detector that finds one upright face (ratio 0.3) unless the test queued other results.
class FakeFaceDetector final : public FaceDetector {
  public:
    struct Script {
        std::mutex mutex;
        std::deque<FaceDetectionResult> results;
        int calls = 0;
        // The pipeline's hints, in order, each after the number of the detector told (from 1):
        // "1 run 0.5" for beginRun, "1 interval 2" for changeInterval, "1 calibrating 1" for
        // setCalibrating(true).
        std::vector<std::string> hints;
        int detectors = 0;
    };

    explicit FakeFaceDetector(std::shared_ptr<Script> script) : script_(std::move(script)) {
        std::lock_guard lock(script_->mutex);
        number_ = ++script_->detectors;
    }
    [[nodiscard]] std::string name() const override { return "fake"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& /*frame*/) override {
        std::lock_guard lock(script_->mutex);
        ++script_->calls;
        if (script_->results.empty()) {
            return FaceDetectionResult::found({FaceObservation{0.9F, {0.4, 0.3, 0.2, 0.2}, 0.0}});
        }
        auto result = std::move(script_->results.front());
        script_->results.pop_front();
        return result;
    }
    void beginRun(double interval) override { hint("run", interval); }
    void changeInterval(double interval) override { hint("interval", interval); }
    void setCalibrating(bool calibrating) override { hint("calibrating", calibrating ? 1 : 0); }

  private:
    void hint(const char* what, double value) {
        std::ostringstream text;
        text << number_ << " " << what << " " << value;
        std::lock_guard lock(script_->mutex);
        script_->hints.push_back(text.str());
    }
    std::shared_ptr<Script> script_;
    int number_ = 0;
};

}  // namespace vertavo::testing
