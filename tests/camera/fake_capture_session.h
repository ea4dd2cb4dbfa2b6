#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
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
#include "fakes/fake_clock.h"

namespace vertavo::testing {

// A camera whose presence the test switches.
class FakeCaptureDevice final : public CaptureDevice {
  public:
    explicit FakeCaptureDevice(std::string id) : id_(std::move(id)) {}
    [[nodiscard]] std::string uniqueId() const override { return id_; }
    [[nodiscard]] bool isConnected() const override { return connected_; }
    [[nodiscard]] bool isInUseByAnotherApplication() const override { return inUse_; }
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

// A capture session driven by the test: scripted failures, frames and notifications. The script
// fields are set before the request that reads them; the counters are read after
// CameraPipeline::waitUntilIdle(). Both hand-offs go through the queue's lock.
class FakeCaptureSession final : public CaptureSession {
  public:
    // Script.
    std::optional<CameraError> inputError;  // makeInput fails with it
    bool acceptInput = true;
    bool acceptOutput = true;
    bool startWorks = true;

    // What the pipeline did.
    int inputsMade = 0;
    int configurations = 0;
    int presetsSet = 0;
    int inputsRemoved = 0;
    int outputsRemoved = 0;
    int starts = 0;
    int stops = 0;
    std::atomic<int> conversions{0};

    explicit FakeCaptureSession(FakeClock* clock = nullptr) : clock_(clock) {}

    // The queue frames are delivered on (the pipeline's), known before any configuration so a
    // frame delivered right after a start request is ordered after it.
    void setQueue(CameraQueue* queue) { queue_ = queue; }

    // Delivers one frame on the camera queue, to the output if the session runs with one; when a
    // clock was given, its uptime is set to `uptime` on the queue first.
    void deliverFrame(double uptime, cv::Mat image = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))) {
        queue_->post([this, uptime, image = std::move(image)] {
            if (clock_ != nullptr) {
                clock_->setUptime(uptime);
            }
            CaptureFrameSink* sink = nullptr;
            {
                std::lock_guard lock(mutex_);
                sink = output_.sink;
            }
            if (running_ && sink != nullptr) {
                FakeCaptureFrame frame(image, conversions);
                sink->captureOutput(frame);
            }
        });
    }

    // Posts a notification from the calling thread, as a platform would.
    void post(CaptureNotification kind) {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [token, entry] : observers_) {
                if (entry.first == kind) {
                    handlers.push_back(entry.second);
                }
            }
        }
        for (const auto& handler : handlers) {
            handler();
        }
    }

    [[nodiscard]] std::size_t observerCount() const {
        std::lock_guard lock(mutex_);
        return observers_.size();
    }
    [[nodiscard]] std::shared_ptr<CaptureInput> input() const { return input_; }
    [[nodiscard]] bool hasOutput() const {
        std::lock_guard lock(mutex_);
        return output_.sink != nullptr;
    }

    // CaptureSession.
    std::shared_ptr<CaptureInput> makeInput(const std::shared_ptr<CaptureDevice>& device,
                                            CameraError& error) override {
        if (inputError) {
            error = *inputError;
            return nullptr;
        }
        ++inputsMade;
        return std::make_shared<Input>(device);
    }
    void beginConfiguration() override { ++configurations; }
    void commitConfiguration() override {}
    void setPreset640x480() override { ++presetsSet; }
    bool canAddInput(const CaptureInput& /*input*/) override { return acceptInput; }
    bool canAddOutput(const CaptureOutput& /*output*/) override { return acceptOutput; }
    void addInput(std::shared_ptr<CaptureInput> input) override { input_ = std::move(input); }
    void addOutput(const CaptureOutput& output) override {
        std::lock_guard lock(mutex_);
        output_ = output;
    }
    void removeInput() override {
        ++inputsRemoved;
        input_.reset();
    }
    void removeOutput() override {
        ++outputsRemoved;
        std::lock_guard lock(mutex_);
        output_ = {};
    }
    void startRunning() override {
        ++starts;
        running_ = startWorks;
    }
    void stopRunning() override {
        ++stops;
        running_ = false;
    }
    [[nodiscard]] bool isRunning() const override { return running_; }
    ObserverToken addObserver(CaptureNotification kind, std::function<void()> handler) override {
        std::lock_guard lock(mutex_);
        const ObserverToken token = nextToken_++;
        observers_[token] = {kind, std::move(handler)};
        return token;
    }
    void removeObserver(ObserverToken token) override {
        std::lock_guard lock(mutex_);
        observers_.erase(token);
    }

    // Lets the test say the session stopped by itself (as an unplugged camera does).
    void setRunning(bool running) { running_ = running; }

  private:
    struct Input final : CaptureInput {
        explicit Input(std::shared_ptr<CaptureDevice> d) : device_(std::move(d)) {}
        [[nodiscard]] std::shared_ptr<CaptureDevice> device() const override { return device_; }
        std::shared_ptr<CaptureDevice> device_;
    };

    FakeClock* clock_;
    CameraQueue* queue_ = nullptr;
    std::atomic<bool> running_{false};
    std::shared_ptr<CaptureInput> input_;
    mutable std::mutex mutex_;
    CaptureOutput output_;
    std::map<ObserverToken, std::pair<CaptureNotification, std::function<void()>>> observers_;
    ObserverToken nextToken_ = 1;
};

// A detector that finds one upright face (ratio 0.3) unless the test queued other results.
class FakeFaceDetector final : public FaceDetector {
  public:
    struct Script {
        std::mutex mutex;
        std::deque<FaceDetectionResult> results;
        int calls = 0;
        // The pipeline's hints, in order: "run 0.5" for beginRun, "interval 2" for changeInterval.
        std::vector<std::string> hints;
    };

    explicit FakeFaceDetector(std::shared_ptr<Script> script) : script_(std::move(script)) {}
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

  private:
    void hint(const char* what, double interval) {
        std::ostringstream text;
        text << what << " " << interval;
        std::lock_guard lock(script_->mutex);
        script_->hints.push_back(text.str());
    }
    std::shared_ptr<Script> script_;
};

}  // namespace vertavo::testing
