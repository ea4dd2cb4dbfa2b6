#pragma once

#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/detection_state.h"
#include "core/evaluation.h"
#include "core/posture_settings.h"

namespace vertavo {

// Turns a stream of face-position ratios into a calibrated baseline, a posture state and
// reminder decisions. A plain value: the monitor owns it and mutates it in place; it knows
// nothing of cameras, clocks or files.
class PostureEngine {
  public:
    // Readings a calibration collects before it computes the baseline.
    static constexpr int calibrationTarget = 20;
    // A running calibration that has lasted this long fails.
    static constexpr double calibrationTimeLimit = 45;
    // The camera samples this often while calibrating: the target's readings take 10 s, well
    // inside the time limit.
    static constexpr double calibrationInterval = 0.5;
    // Readings outside (minimumRatio, maximumRatio) or non-finite count as no reading.
    static constexpr double minimumRatio = 0.02;
    static constexpr double maximumRatio = 3.0;
    // A calibration whose spread divided by its median exceeds this fails.
    static constexpr double spreadLimit = 0.25;
    // While slouching, a reading helps recovery only if its drop is at most this share of
    // the tolerance.
    static constexpr double recoveryMargin = 0.75;
    // Consecutive recovery readings that end slouching.
    static constexpr int recoveryCount = 2;

    // Keeps the baseline only if it is present, finite and greater than minimumRatio. The
    // state starts as needsCalibration in every case; the first reading moves it on.
    explicit PostureEngine(std::optional<double> baseline = std::nullopt);

    [[nodiscard]] std::optional<double> baseline() const { return baseline_; }
    [[nodiscard]] DetectionState state() const { return state_; }
    // Readings of the running (or last completed) calibration; progress is their count.
    [[nodiscard]] const std::vector<double>& calibrationSamples() const {
        return calibrationSamples_;
    }

    // Starts collecting readings; the old baseline stays until a calibration succeeds.
    void beginCalibration(WallTime now);
    // Stops any calibration; the state becomes noPerson with a baseline, else needsCalibration.
    void cancelCalibration();
    // Fails a running calibration that has lasted the time limit or more; true if it did.
    bool expireCalibration(WallTime now);
    // One reading (absent when the frame held no usable face) at wall-clock time `now`.
    Evaluation sample(std::optional<double> ratio, WallTime now, const PostureSettings& settings);

    friend bool operator==(const PostureEngine&, const PostureEngine&) = default;

  private:
    void failCalibration();

    std::optional<double> baseline_;
    DetectionState state_ = DetectionState::needsCalibration;
    std::vector<double> calibrationSamples_;
    std::optional<WallTime> calibrationStarted_;
    int badSamples_ = 0;
    int goodSamples_ = 0;
    std::optional<WallTime> lastNudge_;
};

// The camera's cadence in `state`: calibrationInterval while calibrating, otherwise the
// settings' validated sampling interval.
[[nodiscard]] double samplingInterval(DetectionState state, const PostureSettings& settings);

}  // namespace vertavo
