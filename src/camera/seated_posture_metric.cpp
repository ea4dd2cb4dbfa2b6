/*
 * Turns a face box's bottom edge and height into a scaled ratio, rejecting implausible boxes
 * first.
 */
#include "camera/seated_posture_metric.h"

#include <cmath>

namespace vertavo {

std::optional<double> SeatedPostureMetric::ratio(double faceMinY, double faceHeight) {
    const double y = faceMinY;
    const double h = faceHeight;
    if (!std::isfinite(y)) {
        return std::nullopt;
    }
    // The sum may pass 1 by 0.01, tolerating boxes slightly over the top edge.
    if (!(y > 0.01) || !std::isfinite(h) || h < 0.08 || h > 0.85 || y + h > 1.01) {
        return std::nullopt;
    }
    // For example, y 0.5 and h 0.25 give 0.4.
    const double r = (y * 0.2) / h;
    if (!(r > 0.02) || !(r < 3.0)) {
        return std::nullopt;
    }
    return r;
}

}  // namespace vertavo
