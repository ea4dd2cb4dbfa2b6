/*
 * Derives the title, the detail sentence and the symbol name from one set of flags, without
 * changing them. Each method returns at the first match: permission and camera problems come
 * before pauses, pauses before a session that is not running, and the posture state is consulted
 * last. The three methods repeat these checks separately, so a new situation or a changed order
 * has to be carried through each of them.
 */
#include "monitor/monitor_status.h"

#include "monitor/pause_reason.h"

namespace vertavo {

QString MonitorStatus::title() const {
    if (permissionPending) {
        return QStringLiteral("Waiting for camera permission");
    }
    if (cameraDenied) {
        return QStringLiteral("Camera permission needed");
    }
    if (cameraError) {
        return QStringLiteral("Camera unavailable");
    }
    // Pauses are tested before isRunning, so a pause reason is named even when no session runs.
    if (!pauseReasons.empty()) {
        // std::set keeps the reasons in ascending text order.
        return QStringLiteral("Paused \u00B7 ") + *pauseReasons.begin();
    }
    if (!isRunning) {
        return QStringLiteral("Ready when you are");
    }
    // Until the camera is ready, state is not shown, because no text about posture would fit yet.
    if (!cameraReady) {
        return QStringLiteral("Starting your camera");
    }
    switch (state) {
        case DetectionState::needsCalibration:
            return QStringLiteral("Find your upright position");
        case DetectionState::calibrating:
            return QStringLiteral("Learning your posture");
        case DetectionState::good:
            return QStringLiteral("Sitting comfortably");
        case DetectionState::slouching:
            return QStringLiteral("Time for a posture check");
        case DetectionState::noPerson:
            return QStringLiteral("Looking for you");
        case DetectionState::calibrationFailed:
            return QStringLiteral("Let's try calibration again");
    }
    // Reached only by a value outside the enumeration; the result is then an empty string.
    return {};
}

QString MonitorStatus::detail() const {
    if (permissionPending) {
        return QStringLiteral(
            "Choose Allow in the camera permission dialog to continue. If it is behind another "
            "window, bring Vertavo to the front.");
    }
    if (cameraDenied) {
        return QStringLiteral(
            "Vertavo may not open the camera. Add your user to the video group (then log in "
            "again) or allow camera access in your desktop\u2019s privacy settings, then try "
            "again.");
    }
    // The error text is shown exactly as stored, while title() gives the general wording.
    if (cameraError) {
        return *cameraError;
    }
    // Several reasons can hold at once, and here a fixed priority picks the text, whereas title()
    // takes the first in text order. A manual pause comes first because it ends only by the user's
    // choice.
    if (pauseReasons.contains(pause_reason::userPaused)) {
        return QStringLiteral("Your camera is off. Choose Resume when you\u2019re ready.");
    }
    if (pauseReasons.contains(pause_reason::away)) {
        // The 5 minutes match InputActivity::idleLimit (300 s); change the two together.
        return QStringLiteral(
            "Your camera is off after 5 minutes without input. Move your mouse, press a key, or "
            "choose I\u2019m back.");
    }
    if (pauseReasons.contains(pause_reason::cameraBusy)) {
        return QStringLiteral(
            "Close the other app\u2019s camera session. Vertavo will resume automatically.");
    }
    // Of the reasons in pause_reason, the computer being asleep and the screen being locked end up
    // here.
    if (!pauseReasons.empty()) {
        return QStringLiteral(
            "Your camera is off. Monitoring resumes when your computer is active again.");
    }
    if (!isRunning) {
        return QStringLiteral("Start a session to check your posture on this computer.");
    }
    if (!cameraReady) {
        return QStringLiteral("Opening the camera. This usually takes a few seconds.");
    }
    switch (state) {
        case DetectionState::needsCalibration:
            return QStringLiteral(
                "Sit comfortably upright, face the camera, then calibrate your head position.");
        case DetectionState::calibrating:
            // The 10 seconds follow from the engine's 20 readings at 0.5 s each; unusable readings
            // make it take longer.
            return QStringLiteral(
                "Stay comfortably upright for about 10 seconds. Keep your face in view.");
        case DetectionState::good:
            return QStringLiteral("Small, comfortable adjustments make a difference.");
        case DetectionState::slouching:
            return QStringLiteral("Reset your position or take a short stretch.");
        case DetectionState::noPerson:
            // The one state whose text comes from outside; an empty hint gives an empty detail
            // line.
            return detectionHint;
        case DetectionState::calibrationFailed:
            return QStringLiteral(
                "We couldn't get a steady reading. Improve the lighting and keep still, then "
                "retry. Your previous calibration is preserved.");
    }
    return {};
}

// Coarser than the texts: permissionPending and cameraReady are not consulted. A session waiting
// for permission shows the pause symbol if it is not running, and a running one shows the symbol
// of its state even before the camera is ready.
QString MonitorStatus::symbol() const {
    if (cameraDenied || cameraError) {
        return QStringLiteral("camera.badge.ellipsis");
    }
    if (!pauseReasons.empty() || !isRunning) {
        return QStringLiteral("pause.circle");
    }
    switch (state) {
        case DetectionState::needsCalibration:
        case DetectionState::calibrationFailed:
            return QStringLiteral("viewfinder");
        case DetectionState::calibrating:
            return QStringLiteral("scope");
        case DetectionState::good:
            return QStringLiteral("checkmark.circle");
        case DetectionState::slouching:
            return QStringLiteral("figure.seated.side");
        case DetectionState::noPerson:
            return QStringLiteral("person.crop.rectangle");
    }
    return {};
}

}  // namespace vertavo
