#pragma once

#include <optional>

#include "core/detection_state.h"

namespace vertavo {

// The result of one engine step.
struct Evaluation {
    DetectionState state;
    // True exactly when this step fires a reminder.
    bool shouldNudge = false;
    // Present only in the step that completes a calibration; the caller persists it.
    std::optional<double> calibratedBaseline = std::nullopt;

    friend bool operator==(const Evaluation&, const Evaluation&) = default;
};

}  // namespace vertavo
