/*
 * Turns the monitor's present values into what the popover shows: which control, colour, label or
 * figure fits. PopoverFacts::of() copies the values first; the functions after it decide from that
 * copy, from its pause reasons or from a day's summary, and keep no state. Where several facts
 * hold at once, the order of the tests decides.
 */
#include "app/menu_bar_rules.h"

#include <algorithm>
#include <cmath>

#include "monitor/pause_reason.h"
#include "monitor/posture_monitor.h"

namespace vertavo {

PopoverFacts PopoverFacts::of(const PostureMonitor& monitor) {
    PopoverFacts facts;
    facts.state = monitor.state();
    facts.pauseReasons = monitor.pauseReasons();
    facts.isRunning = monitor.isRunning();
    facts.cameraReady = monitor.cameraReady();
    facts.permissionPending = monitor.permissionPending();
    facts.cameraDenied = monitor.cameraDenied();
    facts.hasCameraError = monitor.cameraError().has_value();
    facts.hasStorageError = monitor.storageError().has_value();
    facts.onboardingComplete = monitor.onboardingComplete();
    facts.isCalibrated = monitor.isCalibrated();
    facts.canCalibrate = monitor.canCalibrate();
    return facts;
}

// Earlier answers hide later ones: while onboarding is incomplete, a denied camera still gives
// setUp.
PrimaryControl primaryControl(const PopoverFacts& facts) {
    if (!facts.onboardingComplete) {
        return PrimaryControl::setUp;
    }
    if (facts.permissionPending) {
        return PrimaryControl::waitingForPermission;
    }
    if (facts.cameraDenied) {
        return PrimaryControl::cameraDenied;
    }
    // Tested before isRunning, so a camera error offers the start button even while the monitor
    // counts as running.
    if (facts.hasCameraError) {
        return PrimaryControl::startMonitoring;
    }
    // The pause reasons alone are enough, so a paused monitor that does not count as running keeps
    // its way to resume.
    if (facts.isRunning || !facts.pauseReasons.empty()) {
        return PrimaryControl::monitoringControls;
    }
    return PrimaryControl::startMonitoring;
}

// userPaused outranks away: with both in the set the button is resume.
PauseButton pauseButton(const std::set<QString>& pauseReasons) {
    if (pauseReasons.contains(pause_reason::userPaused)) {
        return PauseButton::resume;
    }
    if (pauseReasons.contains(pause_reason::away)) {
        return PauseButton::imBack;
    }
    return PauseButton::pause;
}

bool showsCalibrateButton(const PopoverFacts& facts) {
    return !facts.isCalibrated && facts.state != DetectionState::calibrating;
}

// The state alone is not enough: the block stays away while the monitor is not running.
bool showsCalibrationBlock(const PopoverFacts& facts) {
    return facts.state == DetectionState::calibrating && facts.isRunning;
}

// Pausing and stopping come before errors: a denied camera with the monitor stopped gives
// secondary, not orange.
StatusColor statusColor(const PopoverFacts& facts) {
    if (!facts.pauseReasons.empty() || !facts.isRunning) {
        return StatusColor::secondary;
    }
    if (facts.hasCameraError || facts.cameraDenied) {
        return StatusColor::orange;
    }
    switch (facts.state) {
        case DetectionState::calibrating:
            return StatusColor::accent;
        case DetectionState::good:
            return StatusColor::green;
        case DetectionState::slouching:
        case DetectionState::calibrationFailed:
            return StatusColor::orange;
        case DetectionState::needsCalibration:
        case DetectionState::noPerson:
            return StatusColor::secondary;
    }
    return StatusColor::secondary;
}

QString calibrationItemText(const PopoverFacts& facts) {
    return facts.isCalibrated ? QStringLiteral("Recalibrate…") : QStringLiteral("Calibrate…");
}

bool calibrationItemEnabled(const PopoverFacts& facts) {
    return facts.canCalibrate && facts.state != DetectionState::calibrating;
}

bool showsStopItem(const PopoverFacts& facts) {
    return facts.isRunning || !facts.pauseReasons.empty();
}

// Ready wins over running, so “Starting…” covers the time in which the monitor runs without a
// ready camera.
QString cameraLineText(const PopoverFacts& facts) {
    if (facts.cameraReady) {
        return QStringLiteral("Camera on");
    }
    if (facts.isRunning) {
        return QStringLiteral("Starting…");
    }
    return QStringLiteral("Camera off");
}

QString uprightText(const DailySummary& today) {
    const std::optional<int> percent = today.uprightPercent();
    return percent ? QStringLiteral("%1%").arg(*percent) : QStringLiteral("—");
}

QString trackedText(const DailySummary& today) {
    // A damaged history could hold a negative or endless total: show nothing below zero, and
    // nothing wider than the panel has room for (nor beyond what a whole number holds).
    constexpr double kMostMinutes = 999'999;
    // Rounded down to whole minutes: 3725 seconds are 62.08 minutes and show as “62 min”.
    const double minutes = std::floor(today.trackedSeconds() / 60.0);
    // NaN is sorted out first, since clamp would pass it through and converting it to int is
    // undefined.
    const double shown = std::isnan(minutes) ? 0.0 : std::clamp(minutes, 0.0, kMostMinutes);
    return QStringLiteral("%1 min").arg(static_cast<int>(shown));
}

}  // namespace vertavo
