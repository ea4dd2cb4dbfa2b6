/*
 * Turns the monitor's live properties into a plain snapshot, picks one setup step from it, and
 * converts calibration progress to whole numbers. The step rule reads nothing but the snapshot, so
 * it gives the same answer for the same facts.
 */
#include "app/onboarding_step.h"

#include <algorithm>
#include <cmath>

#include "core/posture_engine.h"
#include "monitor/posture_monitor.h"

namespace vertavo {

OnboardingFacts onboardingFacts(const PostureMonitor& monitor) {
    OnboardingFacts facts;
    facts.isCalibrated = monitor.isCalibrated();
    facts.permissionPending = monitor.permissionPending();
    facts.paused = !monitor.pauseReasons().empty();
    facts.cameraDenied = monitor.cameraDenied();
    facts.cameraError = monitor.cameraError().has_value();
    facts.isRunning = monitor.isRunning();
    facts.calibrating = monitor.state() == DetectionState::calibrating;
    return facts;
}

OnboardingStep onboardingStep(const OnboardingFacts& facts) {
    if (facts.isCalibrated) {
        return OnboardingStep::done;
    }
    if (facts.permissionPending) {
        return OnboardingStep::permission;
    }
    // A denied camera gets through even while paused, because resuming would not help there:
    // paused and denied with a stopped monitor gives cameraOff, which offers the retry.
    if (!facts.paused || facts.cameraDenied) {
        if (!facts.isRunning) {
            return OnboardingStep::cameraOff;
        }
        return facts.calibrating ? OnboardingStep::calibrating : OnboardingStep::readyToCalibrate;
    }
    return OnboardingStep::paused;
}

bool cameraOffNeedsRetry(const OnboardingFacts& facts) {
    return facts.cameraDenied || facts.cameraError;
}

namespace {
// Out-of-range progress would give counts like "21 of 20"; the drawing clamps it as well.
int roundedShare(double progress, double whole) {
    // std::clamp would pass NaN through, so non-finite values become 0 first. As an example, 0.125
    // of 100 is 12.5 and rounds to 13.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::round(clamped * whole));  // halves away from zero
}
}  // namespace

int calibrationReadings(double progress) {
    return roundedShare(progress, PostureEngine::calibrationTarget);
}

int calibrationPercent(double progress) {
    return roundedShare(progress, 100);
}

}  // namespace vertavo
