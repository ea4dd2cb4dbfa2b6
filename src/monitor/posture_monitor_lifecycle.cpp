// Construction, the on/off switch, pausing, camera status and calibration control.

#include <QCoreApplication>
#include <limits>

#include "monitor/pause_reason.h"
#include "monitor/posture_monitor.h"
#include "store/opened_local_data.h"

namespace vertavo {

namespace {

// Turns the on/off switch, the pause reasons and the camera's reports into one camera run.
// `wanted_` holds the wish to monitor and `pauseReasons_` what stands in its way; `reconcile()`
// starts the camera only when it is wanted, permitted and no reason is left. Each camera start or
// stop first raises `generation_`, so reports queued by an earlier run no longer match and are
// dropped. Camera, system and permission callbacks go through `postToMain()`, which keeps the
// state changes on the main thread.
QString defaultDetectionHint() {
    return QStringLiteral("Keep your head and both shoulders in view.");
}

std::optional<QString> toQString(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return QString::fromStdString(*text);
}

}  // namespace

// Members initialise in the order the class declares them, so `deps_` has to come before `store_`
// and `activity_`, whose initialisers read it. With `lastSaved_` at minus infinity a save counts
// as due until one has succeeded.
PostureMonitor::PostureMonitor(MonitorDependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      self_(this),
      detectionHint_(defaultDetectionHint()),
      notificationStatus_(QStringLiteral("Not requested")),
      store_(deps_.dataFile.isEmpty() ? LocalStore::defaultFilePath() : deps_.dataFile),
      activity_(deps_.clock->uptime()),
      lastSaved_(-std::numeric_limits<double>::infinity()) {
    // Load the record; an unreadable file is backed up (or writes are disabled).
    OpenedLocalData opened = openLocalData(store_, deps_.clock->now());
    // Has to be in place before `setSettings()`, which writes into `data_` and saves it.
    data_ = std::move(opened.data);
    writesDisabled_ = opened.writesDisabled;
    publish(storageError_, opened.storageError);

    // The settings rule stores the validated copy, paces the camera and saves once per launch.
    setSettings(data_.settings.validated());

    publish(days_, data_.days);
    publish(onboardingComplete_, data_.onboardingComplete);

    restoreCalibration();

    publish(loginEnabled_, deps_.loginItem->status() == LoginItemStatus::enabled);

    installCameraCallbacks();

    refreshNotificationStatus();

    const QPointer<PostureMonitor> weak = self_;
    systemObservers_.push_back(deps_.systemEvents->addObserver([weak](SystemEvent event) {
        postToMain(weak, [event](PostureMonitor& monitor) { monitor.onSystemEvent(event); });
    }));
}

PostureMonitor::~PostureMonitor() {
    if (tickWait_) {
        deps_.scheduler->cancel(*tickWait_);
    }
    for (const SystemEvents::Token token : systemObservers_) {
        deps_.systemEvents->removeObserver(token);
    }
}

// The queued connection never runs the work inline, even when called on the main thread, so the
// caller's own function finishes first.
void PostureMonitor::postToMain(const QPointer<PostureMonitor>& weak,
                                std::function<void(PostureMonitor&)> work) {
    // The application object outlives every monitor, so it is a safe context for the hop; the
    // weak pointer is only read on the main thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [weak, work = std::move(work)] {
            // The monitor may have been destroyed between posting and running; the work is then
            // dropped.
            if (PostureMonitor* monitor = weak.data()) {
                work(*monitor);
            }
        },
        Qt::QueuedConnection);
}

void PostureMonitor::restoreCalibration() {
    if (!data_.calibration) {
        return;
    }
    // With no camera present (a webcam unplugged at login) nothing says the calibration is
    // wrong: it stays until a different camera actually starts (cameraStatus).
    const std::shared_ptr<CaptureDevice> device = deps_.devices->defaultVideoDevice();
    const bool present = device != nullptr && device->isConnected();
    // Example: a calibration saved for camera A is kept when A or no camera is connected, and
    // dropped when the default is B. Another metric version drops it in every case.
    const bool keep =
        data_.calibration->metricVersion == Calibration::currentMetricVersion &&
        (!present || QString::fromStdString(device->uniqueId()) == data_.calibration->cameraID);
    if (keep) {
        engine_ = PostureEngine(data_.calibration->baseline);
        publish(isCalibrated_, engine_.baseline().has_value());
    } else {
        // Written with the next save.
        data_.calibration.reset();
    }
}

void PostureMonitor::installCameraCallbacks() {
    const QPointer<PostureMonitor> weak = self_;
    // The reading goes in before the tick, so the tick's stale-frame check already sees this
    // frame's time.
    deps_.camera->setOnSample([weak](PoseMeasurement measurement, std::int64_t generation) {
        postToMain(weak, [measurement = std::move(measurement), generation](PostureMonitor& m) {
            m.receive(measurement, generation);
            m.tickWithReading();
        });
    });
    deps_.camera->setOnStatus([weak](const std::optional<std::string>& error,
                                     const std::optional<std::string>& cameraId,
                                     std::int64_t generation) {
        postToMain(weak, [error = toQString(error), id = toQString(cameraId), generation](
                             PostureMonitor& m) { m.cameraStatus(error, id, generation); });
    });
}

// Sleep and lock are separate reasons, so waking into a locked session stays paused: {asleep,
// screenLocked} becomes {screenLocked}, and the camera waits for `sessionActive`.
void PostureMonitor::onSystemEvent(SystemEvent event) {
    switch (event) {
        case SystemEvent::willSleep:
            setPaused(pause_reason::asleep, true);
            break;
        case SystemEvent::didWake:
            setPaused(pause_reason::asleep, false);
            break;
        case SystemEvent::sessionInactive:
            setPaused(pause_reason::screenLocked, true);
            break;
        case SystemEvent::sessionActive:
            setPaused(pause_reason::screenLocked, false);
            break;
    }
}

// Never asks for permission: any answer but authorized, `notDetermined` included, shows as denied.
// The saved switch stays on, so a later launch tries again.
void PostureMonitor::restoreSession() {
    if (!data_.monitoringEnabled) {
        return;
    }
    if (deps_.cameraAccess->authorizationStatus() == CameraAuthorization::authorized) {
        start();
    } else {
        publish(cameraDenied_, true);
    }
}

void PostureMonitor::noteInteraction() {
    activity_.recordInteraction(deps_.clock->uptime());
    setPaused(pause_reason::away, false);
}

void PostureMonitor::start() {
    noteInteraction();
    // Set before the permission question, so that `onAccessAnswer()` can tell whether `stop()`
    // came in between.
    wanted_ = true;
    // A due time that already exists is kept, so a repeated start does not shift the ticks.
    if (!tickDue_) {
        tickDue_ = deps_.clock->uptime() + tickPeriod;
        armTick();
    }
    publish(cameraError_, std::nullopt);
    // A request is already open; its answer will start the camera, so a second one is not sent.
    if (permissionPending_) {
        return;
    }
    switch (deps_.cameraAccess->authorizationStatus()) {
        case CameraAuthorization::notDetermined: {
            publish(permissionPending_, true);
            const QPointer<PostureMonitor> weak = self_;
            deps_.cameraAccess->requestAccess([weak](bool granted) {
                postToMain(weak, [granted](PostureMonitor& m) { m.onAccessAnswer(granted); });
            });
            break;
        }
        case CameraAuthorization::authorized:
            publish(cameraDenied_, false);
            data_.monitoringEnabled = true;
            save();
            reconcile();
            break;
        case CameraAuthorization::denied:
        case CameraAuthorization::restricted:
            publish(cameraDenied_, true);
            break;
    }
}

// If `stop()` was called while the question was open, a yes only updates the flags: the camera
// stays off and the saved switch is not turned on.
void PostureMonitor::onAccessAnswer(bool granted) {
    publish(permissionPending_, false);
    publish(cameraDenied_, !granted);
    if (granted && wanted_) {
        data_.monitoringEnabled = true;
        save();
        reconcile();
    }
}

void PostureMonitor::stop() {
    wanted_ = false;
    tickDue_.reset();
    // With no due time left, this only cancels the pending wait.
    armTick();
    data_.monitoringEnabled = false;
    // Published directly rather than through `setPaused()`, which would call `reconcile()`.
    publish(pauseReasons_, std::set<QString>{});
    cancelCalibration();
    // Example: a sample queued by run 4 arrives when `generation_` is 5, and `receive()` ignores
    // it.
    ++generation_;
    deps_.camera->stop(generation_);
    publish(isRunning_, false);
    publish(cameraReady_, false);
    publish(poseVisible_, false);
    historyCredit_.endRun();
    save();
}

void PostureMonitor::toggleManualPause() {
    setPaused(pause_reason::userPaused, !pauseReasons_.contains(pause_reason::userPaused));
}

// From {away, userPaused} the first call leaves {userPaused} and the camera stays stopped; the
// second empties the set and starts it. Another reason, such as a locked screen, keeps it paused.
void PostureMonitor::resumeFromPause() {
    noteInteraction();
    setPaused(pause_reason::userPaused, false);
}

void PostureMonitor::recordInteraction() {
    noteInteraction();
}

void PostureMonitor::setPaused(const QString& reason, bool enabled) {
    std::set<QString> reasons = pauseReasons_;
    if (enabled) {
        reasons.insert(reason);
    } else {
        reasons.erase(reason);
    }
    // The tick sets its reasons again each time. Without this return every tick would restart the
    // camera and cancel a running calibration.
    if (reasons == pauseReasons_) {
        return;
    }
    publish(pauseReasons_, std::move(reasons));
    reconcile();
}

// Begins a fresh run or ends the current one, even if the camera was already in the right state. A
// calibration in progress does not survive it.
void PostureMonitor::reconcile() {
    if (!wanted_ || cameraDenied_ ||
        deps_.cameraAccess->authorizationStatus() != CameraAuthorization::authorized) {
        return;
    }
    ++generation_;
    publish(cameraReady_, false);
    publish(poseVisible_, false);
    cancelCalibration();
    historyCredit_.endRun();
    if (!pauseReasons_.empty()) {
        deps_.camera->stop(generation_);
        publish(isRunning_, false);
    } else {
        // Forgets the last frame from before the pause, which would look stale at once after a
        // long one. The stale check counts from `startedAt_` until a frame arrives.
        lastFrame_.reset();
        startedAt_ = deps_.clock->uptime();
        publish(isRunning_, true);
        deps_.camera->start(generation_, cameraPace().interval);
    }
}

// Also called by the tick, with the current generation, when frames stop coming. An error ends the
// run but leaves `wanted_` set, so `start()` or a change of pause reasons can bring the camera
// back.
void PostureMonitor::cameraStatus(const std::optional<QString>& error,
                                  const std::optional<QString>& id, std::int64_t generation) {
    if (generation != generation_ || !wanted_ || !pauseReasons_.empty()) {
        return;
    }
    if (error) {
        publish(cameraError_, error);
        cancelCalibration();
        ++generation_;
        deps_.camera->stop(generation_);
        publish(isRunning_, false);
        publish(cameraReady_, false);
        historyCredit_.endRun();
        return;
    }
    // Kept for `receive()`, which stores a new baseline only together with a camera id.
    cameraID_ = id;
    publish(cameraError_, std::nullopt);
    publish(cameraReady_, true);
    // A camera that reports no id counts as a different one, so the calibration is dropped then
    // too.
    if (data_.calibration && (!id || *id != data_.calibration->cameraID)) {
        // A calibration belongs to the camera it was measured with.
        data_.calibration.reset();
        engine_ = PostureEngine();
        publish(isCalibrated_, false);
        publish(state_, DetectionState::needsCalibration);
        paceCamera();
        save();
    }
}

// `isRunning_` alone is not enough: `reconcile()` sets it before the camera has reported that it
// is ready.
bool PostureMonitor::canCalibrate() const {
    return isRunning_ && cameraReady_ && pauseReasons_.empty() && !cameraError_;
}

void PostureMonitor::beginCalibration() {
    // Comes before the check because lifting the away pause restarts the camera and clears
    // `cameraReady_`. Such a call returns below, and calibration has to be asked for again once
    // the camera is ready.
    noteInteraction();
    if (!canCalibrate()) {
        return;
    }
    engine_.beginCalibration(deps_.clock->now());
    publish(state_, DetectionState::calibrating);
    publish(calibrationProgress_, 0.0);
    historyCredit_.endRun();
    // The pace depends on `state_`, so this has to follow the change to calibrating.
    paceCamera();
}

// Also called when no calibration is running; the state is read back from the engine rather than
// assumed.
void PostureMonitor::cancelCalibration() {
    engine_.cancelCalibration();
    publish(state_, engine_.state());
    publish(calibrationProgress_, 0.0);
    paceCamera();
}

void PostureMonitor::finishOnboarding() {
    data_.onboardingComplete = true;
    publish(onboardingComplete_, true);
    save();
}

// Unlike `stop()`, leaves `monitoringEnabled` as it is, so `restoreSession()` can resume at the
// next launch.
void PostureMonitor::shutdown() {
    tickDue_.reset();
    armTick();
    for (const SystemEvents::Token token : systemObservers_) {
        deps_.systemEvents->removeObserver(token);
    }
    // Emptied so that the destructor does not remove the same tokens again.
    systemObservers_.clear();
    ++generation_;
    deps_.camera->stop(generation_);
    save();
}

}  // namespace vertavo
