/*
 * Stands in for the services around the monitor with in-memory objects, so a test can set what
 * each one answers and read back what the monitor asked of it. dependenciesOn() hands a monitor
 * the addresses of one holder's fakes; the test and the monitor then share that state, mostly
 * through public fields. News reaches the monitor when the test calls the camera callbacks,
 * answer() or FakeSystemEvents::post(). Work the monitor queues in response runs in flushHops(),
 * so call that before checking results.
 */
#pragma once

#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_access.h"
#include "camera/camera_control.h"
#include "camera/capture_device.h"
#include "camera/capture_device_provider.h"
#include "monitor/ports/idle_time_source.h"
#include "monitor/ports/login_item.h"
#include "monitor/ports/notifier.h"
#include "monitor/ports/settings_panes.h"
#include "monitor/ports/sound_player.h"
#include "monitor/ports/system_events.h"
#include "monitor/posture_monitor.h"

namespace vertavo::testing {

// Records what the monitor asked of the camera; the test plays the camera queue's part by
// calling the installed callbacks.
class FakeCameraControl final : public CameraControl {
  public:
    // One flat record serves all four kinds, and the fields a kind doesn't use keep their zero or
    // false. Check `kind` first: a generation of 0 on a setInterval entry says nothing about the
    // run.
    struct Call {
        enum Kind { start, stop, setInterval, setCalibrating } kind;
        std::int64_t generation = 0;
        double interval = 0;
        bool calibrating = false;
    };

    void setOnSample(SampleCallback callback) override { onSample = std::move(callback); }
    void setOnStatus(StatusCallback callback) override { onStatus = std::move(callback); }
    void start(std::int64_t generation, double interval) override {
        calls.push_back({Call::start, generation, interval});
        generation_ = generation;
    }
    // A stop brings its own generation, which replaces that of the start. After start(5, 0.5) and
    // stop(6), generation() gives 6, so a test that wants to send a late report from the stopped
    // run must pass 5 itself.
    void stop(std::int64_t generation) override {
        calls.push_back({Call::stop, generation, 0});
        generation_ = generation;
    }
    void setInterval(double interval) override {
        calls.push_back({Call::setInterval, 0, interval});
    }
    void setCalibrating(bool calibrating) override {
        calls.push_back({Call::setCalibrating, 0, 0, calibrating});
        this->calibrating = calibrating;
    }

    // Searches from the newest call back: after start(1, …), stop(2), start(3, …), last(start)
    // holds generation 3. The result is a copy, so it stays valid when `calls` grows; it is empty
    // if no such call was made.
    [[nodiscard]] std::optional<Call> last(Call::Kind kind) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->kind == kind) {
                return *it;
            }
        }
        return std::nullopt;
    }
    // Generation of the last start or stop: what the pipeline tags its reports with.
    [[nodiscard]] std::int64_t generation() const { return generation_; }
    // The calibration hint of each setCalibrating call, in order.
    [[nodiscard]] std::vector<bool> calibratingHints() const {
        std::vector<bool> hints;
        for (const Call& c : calls) {
            if (c.kind == Call::setCalibrating) {
                hints.push_back(c.calibrating);
            }
        }
        return hints;
    }

    // Both callbacks are empty until the monitor installs them, and calling an empty std::function
    // throws.
    SampleCallback onSample;
    StatusCallback onStatus;
    std::vector<Call> calls;
    // What the pipeline would hold: the last hint.
    bool calibrating = false;

  private:
    std::int64_t generation_ = 0;
};

class FakeCameraAccess final : public CameraAccess {
  public:
    [[nodiscard]] CameraAuthorization authorizationStatus() const override { return status; }
    // Keeps the completion until answer(), so a test can act while the request is open. A second
    // request before the answer replaces the first completion, though `requests` counts both.
    void requestAccess(std::function<void(bool granted)> completion) override {
        ++requests;
        pending = std::move(completion);
    }
    // The user answers the request.
    void answer(bool granted) {
        // Set before the completion runs, so one that reads authorizationStatus() already sees the
        // answer.
        status = granted ? CameraAuthorization::authorized : CameraAuthorization::denied;
        // Moved out and cleared before the call: a completion that requests again stores a new
        // `pending`, which clearing afterwards would wipe. There must be an open request to
        // answer.
        auto completion = std::move(pending);
        pending = nullptr;
        completion(granted);
    }

    CameraAuthorization status = CameraAuthorization::authorized;
    std::function<void(bool)> pending;
    int requests = 0;
};

class FakeCaptureDevice final : public CaptureDevice {
  public:
    explicit FakeCaptureDevice(std::string id) : id(std::move(id)) {}
    [[nodiscard]] std::string uniqueId() const override { return id; }
    [[nodiscard]] bool isConnected() const override { return connected; }
    [[nodiscard]] bool isInUseByAnotherApplication() const override { return inUse; }
    [[nodiscard]] std::filesystem::path path() const override { return {}; }

    std::string id;
    bool connected = true;
    bool inUse = false;
};

class FakeDeviceProvider final : public CaptureDeviceProvider {
  public:
    [[nodiscard]] std::shared_ptr<CaptureDevice> defaultVideoDevice() const override {
        return device;
    }
    // The monitor gets this same object, so changing `connected` or `inUse` takes effect on a
    // device it already holds. Reset the pointer to play a machine without a camera.
    std::shared_ptr<FakeCaptureDevice> device = std::make_shared<FakeCaptureDevice>("cam-1");
};

class FakeIdleTime final : public IdleTimeSource {
  public:
    double systemIdleSeconds() override {
        ++asked;
        return idle;
    }
    double idle = 0;
    int asked = 0;
};

class FakeSystemEvents final : public SystemEvents {
  public:
    Token addObserver(Observer observer) override {
        // Tokens count up from 1 and aren't reused after a removal, so an old token can't remove a
        // later observer.
        observers[next] = std::move(observer);
        return next++;
    }
    void removeObserver(Token token) override { observers.erase(token); }
    void post(SystemEvent event) {
        // Iterates over a copy because an observer may add or remove observers while it runs,
        // which could invalidate the loop's iterator. One removed midway still gets this event;
        // one added midway gets only later ones.
        auto copy = observers;
        for (auto& [token, observer] : copy) {
            observer(event);
        }
    }

    std::map<Token, Observer> observers;
    Token next = 1;
};

// Answers at once, before the call returns, as a real service may.
class FakeNotifier final : public Notifier {
  public:
    // The log isn't owned and must outlive the fake. Giving the same one to FakeSoundPlayer shows
    // the order of notifications and sounds across both.
    explicit FakeNotifier(std::vector<std::string>* log = nullptr) : log(log) {}
    void authorizationStatus(StatusHandler done) override { done(status); }
    void requestAuthorization(GrantHandler done) override {
        ++requests;
        // The request leaves `status` as it is: the answer is true only if the test has it at
        // authorized.
        done(status == NotificationAuthorizationStatus::authorized);
    }
    void post(const NotificationRequest& request) override {
        posted.push_back(request);
        if (log != nullptr) {
            log->push_back("notification");
        }
    }

    std::vector<std::string>* log;
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::authorized;
    std::vector<NotificationRequest> posted;
    int requests = 0;
};

class FakeLoginItem final : public LoginItem {
  public:
    [[nodiscard]] LoginItemStatus status() const override { return current; }
    // A set `failure` is returned with `current` untouched, here and in unregisterItem().
    // Otherwise the item takes `afterRegister`, which a test can change to have registration
    // succeed without ending up enabled.
    std::optional<std::string> registerItem() override {
        if (failure) {
            return failure;
        }
        current = afterRegister;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        if (failure) {
            return failure;
        }
        current = LoginItemStatus::notRegistered;
        return std::nullopt;
    }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    std::optional<std::string> failure;
};

class FakeSoundPlayer final : public SoundPlayer {
  public:
    explicit FakeSoundPlayer(std::vector<std::string>* log = nullptr) : log(log) {}
    void playReminderSound() override {
        ++played;
        if (log != nullptr) {
            log->push_back("sound");
        }
    }
    std::vector<std::string>* log;
    int played = 0;
};

class FakeSettingsPanes final : public SettingsPanes {
  public:
    // Counts the attempt even when `hasPanes` makes it fail.
    bool openNotificationSettings() override {
        ++notificationOpened;
        return hasPanes;
    }
    bool openCameraSettings() override {
        ++cameraOpened;
        return hasPanes;
    }
    int notificationOpened = 0;
    int cameraOpened = 0;
    // False: the desktop has no settings program.
    bool hasPanes = true;
};

// The dependencies of a monitor over `fakes`: anything that holds the fakes under the names the
// fixtures use (clock, scheduler, camera, access, devices, idle, events, notifier, login, sound,
// panes).
template <class Fakes>
MonitorDependencies dependenciesOn(Fakes& fakes, const QString& dataFile) {
    // These are plain pointers into `fakes`, so the holder must outlive the monitor. A holder that
    // also owns the monitor should declare it after the fakes, since members are destroyed in
    // reverse order.
    MonitorDependencies d;
    d.clock = &fakes.clock;
    d.scheduler = &fakes.scheduler;
    d.camera = &fakes.camera;
    d.cameraAccess = &fakes.access;
    d.devices = &fakes.devices;
    d.idleTime = &fakes.idle;
    d.systemEvents = &fakes.events;
    d.notifier = &fakes.notifier;
    d.loginItem = &fakes.login;
    d.sound = &fakes.sound;
    d.settingsPanes = &fakes.panes;
    d.dataFile = dataFile;
    return d;
}

// Runs the queued hops, also those queued by a hop (an answer that asks again).
inline void flushHops() {
    // The number of rounds is fixed because sendPostedEvents() doesn't report whether it ran
    // anything. Waits in FakeScheduler aren't posted events and run only when the test advances
    // it.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

}  // namespace vertavo::testing
