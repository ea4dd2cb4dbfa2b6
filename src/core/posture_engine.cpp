/*
 * Judges each reading by how far it falls below a calibrated baseline. sample() checks in a fixed
 * order: calibration timeout or failure, unusable reading, running calibration, missing baseline,
 * and last the classification with its reminder decision. A present calibrationStarted_ marks a
 * running calibration, and the two counters carry streaks from one call to the next. The caller
 * supplies the time and the settings on each call, so results depend on nothing but the arguments
 * and the stored fields.
 */
#include "core/posture_engine.h"

#include <algorithm>
#include <cmath>

namespace vertavo {
namespace {

// Both limits are exclusive. The lower one also keeps the median, and so the baseline, above zero,
// which the divisions in sample() rely on.
bool isUsable(std::optional<double> ratio) {
    return ratio.has_value() && std::isfinite(*ratio) && *ratio > PostureEngine::minimumRatio &&
           *ratio < PostureEngine::maximumRatio;
}

}  // namespace

double samplingInterval(DetectionState state, const PostureSettings& settings) {
    return state == DetectionState::calibrating ? PostureEngine::calibrationInterval
                                                : settings.validated().sampleInterval;
}

PostureEngine::PostureEngine(std::optional<double> baseline) {
    if (baseline.has_value() && std::isfinite(*baseline) && *baseline > minimumRatio) {
        baseline_ = baseline;
    }
}

// lastNudge_ is left alone, so calibrating again does not shorten the reminder cooldown.
void PostureEngine::beginCalibration(WallTime now) {
    calibrationSamples_.clear();
    calibrationStarted_ = now;
    badSamples_ = 0;
    goodSamples_ = 0;
    state_ = DetectionState::calibrating;
}

// With a baseline the state is noPerson until the next reading classifies the posture afresh.
void PostureEngine::cancelCalibration() {
    calibrationStarted_.reset();
    calibrationSamples_.clear();
    badSamples_ = 0;
    goodSamples_ = 0;
    state_ = baseline_.has_value() ? DetectionState::noPerson : DetectionState::needsCalibration;
}

// The negated comparison makes a time difference that is not a number count as not expired.
bool PostureEngine::expireCalibration(WallTime now) {
    if (!calibrationStarted_.has_value() || !(now - *calibrationStarted_ >= calibrationTimeLimit)) {
        return false;
    }
    failCalibration();
    return true;
}

// baseline_ is not touched, so an earlier calibration survives a failed one.
void PostureEngine::failCalibration() {
    calibrationStarted_.reset();
    calibrationSamples_.clear();
    state_ = DetectionState::calibrationFailed;
}

Evaluation PostureEngine::sample(std::optional<double> ratio, WallTime now,
                                 const PostureSettings& settings) {
    // A slow calibration fails, and a failed one stays failed until the user acts.
    if (expireCalibration(now) || state_ == DetectionState::calibrationFailed) {
        return {DetectionState::calibrationFailed, false, std::nullopt};
    }

    // Unusable readings neither advance nor cancel a calibration.
    if (!isUsable(ratio)) {
        // A gap breaks both streaks. It also replaces slouching with noPerson, so slouching must
        // be established again by a full run of bad readings.
        badSamples_ = 0;
        goodSamples_ = 0;
        state_ = calibrationStarted_.has_value() ? DetectionState::calibrating
                                                 : DetectionState::noPerson;
        return {state_, false, std::nullopt};
    }
    const double value = *ratio;

    if (calibrationStarted_.has_value()) {
        calibrationSamples_.push_back(value);
        state_ = DetectionState::calibrating;
        if (calibrationSamples_.size() < static_cast<std::size_t>(calibrationTarget)) {
            return {DetectionState::calibrating, false, std::nullopt};
        }
        // The baseline is the median reading; the spread runs between the readings a quarter of
        // the way in from either end (the fifth lowest and the fifth highest of 20).
        constexpr std::size_t count = calibrationTarget;
        static_assert(count % 4 == 0, "the median and quartile readings fall on whole indices");
        constexpr std::size_t quartile = count / 4 - 1;
        // Sorting a copy keeps calibrationSamples_ in order of arrival for callers that read it.
        std::vector<double> sorted = calibrationSamples_;
        std::sort(sorted.begin(), sorted.end());
        const double median = (sorted[count / 2 - 1] + sorted[count / 2]) * 0.5;
        const double spread = sorted[count - 1 - quartile] - sorted[quartile];
        // Dividing by the median makes the limit independent of face size. With a median of 0.50,
        // quartile readings of 0.45 and 0.55 give 0.10 / 0.50 = 0.2 and pass; 0.42 and 0.56 give
        // 0.28 and fail.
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

    // Nothing to compare with.
    if (!baseline_.has_value()) {
        state_ = DetectionState::needsCalibration;
        return {DetectionState::needsCalibration, false, std::nullopt};
    }

    // Classification against the baseline, with hysteresis on the way back.
    const PostureSettings v = settings.validated();
    const double tolerance = v.slouchTolerance;
    const DetectionState previous = state_;
    // The drop is a share of the baseline: a baseline of 0.50 and a reading of 0.40 give 0.2,
    // which exceeds the default tolerance of 0.18. A reading above the baseline gives a negative
    // drop and counts as good.
    const double drop = (*baseline_ - value) / *baseline_;

    if (drop > tolerance) {
        ++badSamples_;
        goodSamples_ = 0;
        // The second condition matters after a milder reading has zeroed badSamples_: someone
        // already slouching stays so at once instead of needing a new streak.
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
        // With a tolerance of 0.18, recovery needs a drop of at most about 0.135. A drop of 0.16
        // is neither bad nor a recovery: it keeps slouching and restarts the recovery count.
        if (drop <= tolerance * recoveryMargin) {
            ++goodSamples_;
            if (goodSamples_ >= recoveryCount) {
                goodSamples_ = 0;
                state_ = DetectionState::good;
                return {DetectionState::good, false, std::nullopt};
            }
            // The first recovery reading returns here, before the reminder decision, so nobody is
            // reminded while sitting back up.
            return {DetectionState::slouching, false, std::nullopt};
        }
        goodSamples_ = 0;
    }

    // Reminder decision while slouching.
    const bool canRemind =
        v.notificationsEnabled && (v.notchAlertsEnabled || v.systemNotificationsEnabled);
    const bool cooledDown = !lastNudge_.has_value() || now - *lastNudge_ >= v.nudgeCooldown;
    // The cooldown starts only when a reminder fires, and recovery does not clear it. With 90 s, a
    // reminder at 1000 holds the next until 1090, even for a new slouch.
    if (canRemind && cooledDown) {
        lastNudge_ = now;
        return {DetectionState::slouching, true, std::nullopt};
    }
    return {DetectionState::slouching, false, std::nullopt};
}

}  // namespace vertavo
