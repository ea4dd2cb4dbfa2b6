#include "core/posture_engine.h"

#include <algorithm>
#include <cmath>

namespace vertavo {
namespace {

bool isUsable(std::optional<double> ratio) {
    return ratio.has_value() && std::isfinite(*ratio) && *ratio > PostureEngine::minimumRatio &&
           *ratio < PostureEngine::maximumRatio;
}

}  // namespace

PostureEngine::PostureEngine(std::optional<double> baseline) {
    if (baseline.has_value() && std::isfinite(*baseline) && *baseline > minimumRatio) {
        baseline_ = baseline;
    }
}

void PostureEngine::beginCalibration(WallTime now) {
    calibrationSamples_.clear();
    calibrationStarted_ = now;
    badSamples_ = 0;
    goodSamples_ = 0;
    state_ = DetectionState::calibrating;
}

void PostureEngine::cancelCalibration() {
    calibrationStarted_.reset();
    calibrationSamples_.clear();
    badSamples_ = 0;
    goodSamples_ = 0;
    state_ = baseline_.has_value() ? DetectionState::noPerson : DetectionState::needsCalibration;
}

bool PostureEngine::expireCalibration(WallTime now) {
    if (!calibrationStarted_.has_value() || !(now - *calibrationStarted_ >= calibrationTimeLimit)) {
        return false;
    }
    failCalibration();
    return true;
}

void PostureEngine::failCalibration() {
    calibrationStarted_.reset();
    calibrationSamples_.clear();
    state_ = DetectionState::calibrationFailed;
}

Evaluation PostureEngine::sample(std::optional<double> ratio, WallTime now,
                                 const PostureSettings& settings) {
    // 1-2: a slow calibration fails, and a failed one stays failed until the user acts.
    if (expireCalibration(now) || state_ == DetectionState::calibrationFailed) {
        return {DetectionState::calibrationFailed, false, std::nullopt};
    }

    // 3: unusable readings neither advance nor cancel a calibration.
    if (!isUsable(ratio)) {
        badSamples_ = 0;
        goodSamples_ = 0;
        state_ = calibrationStarted_.has_value() ? DetectionState::calibrating
                                                 : DetectionState::noPerson;
        return {state_, false, std::nullopt};
    }
    const double value = *ratio;

    // 4: calibration.
    if (calibrationStarted_.has_value()) {
        calibrationSamples_.push_back(value);
        state_ = DetectionState::calibrating;
        if (calibrationSamples_.size() < static_cast<std::size_t>(calibrationTarget)) {
            return {DetectionState::calibrating, false, std::nullopt};
        }
        std::vector<double> sorted = calibrationSamples_;
        std::sort(sorted.begin(), sorted.end());
        const double median = (sorted[9] + sorted[10]) * 0.5;
        const double spread = sorted[15] - sorted[4];
        if (spread / median > spreadLimit) {
            failCalibration();
            return {DetectionState::calibrationFailed, false, std::nullopt};
        }
        baseline_ = median;
        calibrationStarted_.reset();
        badSamples_ = 0;
        state_ = DetectionState::good;
        return {DetectionState::good, false, median};
    }

    // 5: nothing to compare with.
    if (!baseline_.has_value()) {
        state_ = DetectionState::needsCalibration;
        return {DetectionState::needsCalibration, false, std::nullopt};
    }

    // 6: classification against the baseline, with hysteresis on the way back.
    const PostureSettings v = settings.validated();
    const double tolerance = v.slouchTolerance;
    const DetectionState previous = state_;
    const double drop = (*baseline_ - value) / *baseline_;

    if (drop > tolerance) {
        ++badSamples_;
        goodSamples_ = 0;
        if (badSamples_ >= v.consecutiveBadSamplesThreshold ||
            previous == DetectionState::slouching) {
            state_ = DetectionState::slouching;
        } else {
            state_ = DetectionState::good;
            return {DetectionState::good, false, std::nullopt};
        }
    } else {
        badSamples_ = 0;
        if (previous != DetectionState::slouching) {
            goodSamples_ = 0;
            state_ = DetectionState::good;
            return {DetectionState::good, false, std::nullopt};
        }
        if (drop <= tolerance * recoveryMargin) {
            ++goodSamples_;
            if (goodSamples_ >= recoveryCount) {
                goodSamples_ = 0;
                state_ = DetectionState::good;
                return {DetectionState::good, false, std::nullopt};
            }
            return {DetectionState::slouching, false, std::nullopt};
        }
        goodSamples_ = 0;
    }

    // 7: reminder decision while slouching.
    const bool canRemind =
        v.notificationsEnabled && (v.notchAlertsEnabled || v.systemNotificationsEnabled);
    const bool cooledDown = !lastNudge_.has_value() || now - *lastNudge_ >= v.nudgeCooldown;
    if (canRemind && cooledDown) {
        lastNudge_ = now;
        return {DetectionState::slouching, true, std::nullopt};
    }
    return {DetectionState::slouching, false, std::nullopt};
}

}  // namespace vertavo
