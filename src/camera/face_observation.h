#pragma once

#include <optional>

namespace vertavo {

// A rectangle in normalised image coordinates: both axes run from 0 to 1 over the frame and the
// origin is the frame's bottom-left corner, so minY is the distance from the frame's lower edge.
struct NormalizedRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    [[nodiscard]] double minX() const { return x; }
    [[nodiscard]] double minY() const { return y; }
    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }

    friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

// One face as the detector reports it.
struct FaceObservation {
    // 0 to 1, single precision as the detector delivers it.
    float confidence = 0.0F;
    NormalizedRect boundingBox;
    // Radians about the vertical axis, positive when turned toward the image's right; absent when
    // the detector does not estimate it.
    std::optional<double> yaw;

    friend bool operator==(const FaceObservation&, const FaceObservation&) = default;
};

}  // namespace vertavo
