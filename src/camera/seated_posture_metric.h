#pragma once

#include <optional>

namespace vertavo {

// The face-position ratio: how high the face sits in the frame in units of its own height.
struct SeatedPostureMetric {
    SeatedPostureMetric() = delete;

    // faceMinY and faceHeight are fractions of the frame height, origin at the bottom edge.
    // Absent when the box is unusable or the ratio falls outside (0.02, 3.0).
    [[nodiscard]] static std::optional<double> ratio(double faceMinY, double faceHeight);
};

}  // namespace vertavo
