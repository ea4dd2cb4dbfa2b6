// The measurement loop and the 1-second tick.

#include <algorithm>
#include <limits>

#include "monitor/pause_reason.h"
#include "monitor/posture_monitor.h"

namespace vertavo {

namespace {

constexpr double staleFrameFactor = 3;

QString staleFramesText() {
    return QStringLiteral("The camera stopped sending frames. Reconnect it and try again.");
}

}  // namespace

void PostureMonitor::receive(const PoseMeasurement& measurement, std::int64_t generation) {
    // Reports of an earlier run, or while paused or stopped, change nothing.
    if (generation != generation_ || !isRunning_ || !pauseReasons_.empty()) {
        return;
    }
    const WallTime now = deps_.clock->now();
    lastFrame_ = deps_.clock->uptime();
    publish(poseVisible_, measurement.ratio.has_value());
    publish(detectionHint_, QString::fromStdString(measurement.hint));
    const bool wasCalibrating = state_ == DetectionState::calibrating;
    const Evaluation evaluation = engine_.sample(measurement.ratio, now, settings_);
    publish(state_, evaluation.state);
    publish(calibrationProgress_, static_cast<double>(engine_.calibrationSamples().size()) /
                                      static_cast<double>(PostureEngine::calibrationTarget));
    // A new baseline is kept only when the camera it belongs to is known.
    if (evaluation.calibratedBaseline && cameraID_) {
        data_.calibration = Calibration(*evaluation.calibratedBaseline, *cameraID_, now);
        publish(isCalibrated_, true);
        save();
    }
    const PostureSettings valid = settings_.validated();
    // Back to the normal pace once a calibration ended either way.
    if (wasCalibrating && state_ != DetectionState::calibrating) {
        paceCamera();
    }
    // A run of counted readings credits the history with the time between them.
    if (const std::optional<double> seconds =
            historyCredit_.credit(state_, wasCalibrating, now, valid.sampleInterval)) {
        data_.record(state_, *seconds, evaluation.shouldNudge, now);
        publish(days_, data_.days);
    }
    // Reminder hand-off: the island, then the sound, then the notification.
    if (evaluation.shouldNudge) {
        if (settings_.notchAlertsEnabled && onNudge) {
            onNudge();
        }
        if (settings_.soundEnabled) {
            playReminderSound();
        }
        if (settings_.systemNotificationsEnabled ||
            (settings_.notchAlertsEnabled && notificationStandsInForIsland)) {
            postReminderNotification();
        }
    }
    // Throttled save; a failed save leaves lastSaved, so the next reading tries again. A
    // wall clock set back since the last save (a time sync) must not hold saving off until it
    // has caught up again, so a negative gap is due as well.
    const double sinceSaved = now - lastSaved_;
    if (sinceSaved >= saveThrottle || sinceSaved < 0) {
        save();
    }
}

double PostureMonitor::tickSlack() const {
    if (!isRunning_) {
        return 0;
    }
    const double interval = cameraPace().interval;
    return interval <= tickPeriod ? interval / 2 : 0;
}

void PostureMonitor::armTick() {
    if (tickWait_) {
        deps_.scheduler->cancel(*tickWait_);
        tickWait_.reset();
    }
    if (!tickDue_) {
        return;
    }
    // The wait ends the slack after the due time: a reading that comes within the slack runs
    // the tick instead, and the main thread wakes once for both.
    const double delay = std::max(0.0, *tickDue_ + tickSlack() - deps_.clock->uptime());
    const QPointer<PostureMonitor> weak = self_;
    tickWait_ = deps_.scheduler->wait(delay, [weak] {
        PostureMonitor* monitor = weak.data();
        if (monitor != nullptr && monitor->tickDue_) {
            monitor->tickWait_.reset();
            // Without readings the ticks keep their phase, a period apart.
            const double due = *monitor->tickDue_ + tickPeriod;
            monitor->runTick(std::max(due, monitor->deps_.clock->uptime()));
        }
    });
}

void PostureMonitor::runTick(double nextDue) {
    tickDue_ = nextDue;
    tick();
    // The tick may have ended monitoring (and dropped the due time) or changed the cadence.
    armTick();
}

void PostureMonitor::tickWithReading() {
    const double uptime = deps_.clock->uptime();
    if (tickDue_ && uptime >= *tickDue_ - tickSlack()) {
        runTick(uptime + tickPeriod);
    }
}

void PostureMonitor::tick() {
    if (!wanted_) {
        return;
    }
    // Idle pause.
    const bool allowed = settings_.idlePauseEnabled && onboardingComplete_ && isCalibrated_ &&
                         state_ != DetectionState::calibrating && !permissionPending_;
    // The idle time is only asked for when it can matter: asking costs the desktop a call.
    const double systemIdle =
        allowed ? deps_.idleTime->systemIdleSeconds() : std::numeric_limits<double>::quiet_NaN();
    setPaused(pause_reason::away,
              activity_.shouldPause(systemIdle, deps_.clock->uptime(), allowed));
    // Camera busy elsewhere.
    const std::shared_ptr<CaptureDevice> device = deps_.devices->defaultVideoDevice();
    setPaused(pause_reason::cameraBusy, device != nullptr && device->isInUseByAnotherApplication());
    // Calibration time limit, also when no frames arrive. Either pause above may have stopped
    // the camera, so isRunning is read afresh.
    const PostureSettings valid = settings_.validated();
    if (isRunning_ && engine_.expireCalibration(deps_.clock->now())) {
        publish(state_, DetectionState::calibrationFailed);
        publish(calibrationProgress_, 0.0);
        paceCamera();
    }
    // Stale frames.
    if (isRunning_) {
        const std::optional<double> reference = lastFrame_ ? lastFrame_ : startedAt_;
        if (!reference) {
            return;
        }
        const double limit = std::max(staleFrameFactor * valid.sampleInterval, staleFrameMinimum);
        if (deps_.clock->uptime() - *reference > limit) {
            cameraStatus(staleFramesText(), std::nullopt, generation_);
        }
    }
}

}  // namespace vertavo
