#pragma once

namespace vertavo {

class PostureMonitor;

// What the welcome window's step area shows: the one next thing to do.
enum class OnboardingStep {
    done,              // "Finish setup"
    permission,        // waiting for the camera permission
    readyToCalibrate,  // camera on: preview, hint, "I'm sitting upright · Calibrate"
    calibrating,       // camera on: the loader and "Cancel calibration"
    cameraOff,         // "Enable camera" or "Try camera again"
    paused,            // "Resume camera setup"
};

// The monitor's properties the step rule reads.
struct OnboardingFacts {
    bool isCalibrated = false;
    bool permissionPending = false;
    bool paused = false;  // some pause reason is active
    bool cameraDenied = false;
    bool cameraError = false;  // cameraError holds a text
    bool isRunning = false;
    bool calibrating = false;  // state is calibrating
};

[[nodiscard]] OnboardingFacts onboardingFacts(const PostureMonitor& monitor);

// The first case that applies, in this order: done, permission, camera on or off (no pause
// reason, or the camera denied), paused.
[[nodiscard]] OnboardingStep onboardingStep(const OnboardingFacts& facts);

// The camera-off step explains and offers a retry after a refusal or a camera error.
[[nodiscard]] bool cameraOffNeedsRetry(const OnboardingFacts& facts);

// Calibration counters from the published progress (0 to 1), rounded halves away from zero:
// usable readings of 20, and whole percent.
[[nodiscard]] int calibrationReadings(double progress);
[[nodiscard]] int calibrationPercent(double progress);

}  // namespace vertavo
