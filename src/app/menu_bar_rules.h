#pragma once

#include <QString>
#include <optional>
#include <set>

#include "core/detection_state.h"
#include "store/daily_summary.h"

namespace vertavo {

class PostureMonitor;

// The monitor's values the popover decides by, read at one moment.
struct PopoverFacts {
    DetectionState state = DetectionState::needsCalibration;
    std::set<QString> pauseReasons;
    bool isRunning = false;
    bool cameraReady = false;
    bool permissionPending = false;
    bool cameraDenied = false;
    bool hasCameraError = false;
    bool hasStorageError = false;
    bool onboardingComplete = false;
    bool isCalibrated = false;
    bool canCalibrate = false;

    [[nodiscard]] static PopoverFacts of(const PostureMonitor& monitor);
};

// The status card's main action.
enum class PrimaryControl {
    setUp,                 // "Set up Vertavo"
    waitingForPermission,  // the indicator "Waiting for camera permission…"
    cameraDenied,          // "Camera settings" and "Try again"
    startMonitoring,       // "Start monitoring"
    monitoringControls,    // the pause button and possibly "Calibrate"
};
[[nodiscard]] PrimaryControl primaryControl(const PopoverFacts& facts);

// The first button of the row of small controls, chosen by the pause reasons.
enum class PauseButton {
    resume,  // "Resume monitoring"
    imBack,  // "I’m back"
    pause,   // "Pause"
};
[[nodiscard]] PauseButton pauseButton(const std::set<QString>& pauseReasons);

// The card's "Calibrate" button: shown without a calibration outside calibrating, enabled only
// when the monitor can calibrate.
[[nodiscard]] bool showsCalibrateButton(const PopoverFacts& facts);
// The calibration block (progress, hint, "Cancel calibration").
[[nodiscard]] bool showsCalibrationBlock(const PopoverFacts& facts);

// The colour of the status symbol and its tile, by role; the view maps roles onto its palette.
enum class StatusColor { secondary, orange, accent, green };
[[nodiscard]] StatusColor statusColor(const PopoverFacts& facts);

// The "More options" menu.
[[nodiscard]] QString calibrationItemText(const PopoverFacts& facts);
[[nodiscard]] bool calibrationItemEnabled(const PopoverFacts& facts);
[[nodiscard]] bool showsStopItem(const PopoverFacts& facts);

// The header's camera line.
[[nodiscard]] QString cameraLineText(const PopoverFacts& facts);

// The today section's figures: "82%" or "—"; whole minutes tracked, fraction dropped.
[[nodiscard]] QString uprightText(const DailySummary& today);
[[nodiscard]] QString trackedText(const DailySummary& today);

}  // namespace vertavo
