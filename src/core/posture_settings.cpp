/*
 * Limits four numeric settings to fixed ranges on a copy; the original, the flags and the other
 * fields keep their values.
 */
#include "core/posture_settings.h"

#include <algorithm>
#include <cmath>

namespace vertavo {
namespace {

double bring(double value, double fallback, double low, double high) {
    // This test must come first: the clamp below would let not-a-number through and turn infinity
    // into a bound instead of the default.
    if (!std::isfinite(value)) {
        return fallback;
    }
    return std::min(std::max(value, low), high);
}

}  // namespace

PostureSettings PostureSettings::validated() const {
    const PostureSettings defaults;
    PostureSettings copy = *this;
    copy.sampleInterval = bring(sampleInterval, defaults.sampleInterval, 0.5, 10);
    copy.consecutiveBadSamplesThreshold = std::min(std::max(consecutiveBadSamplesThreshold, 2), 10);
    copy.slouchTolerance = bring(slouchTolerance, defaults.slouchTolerance, 0.1, 0.3);
    copy.nudgeCooldown = bring(nudgeCooldown, defaults.nudgeCooldown, 5, 1800);
    return copy;
}

}  // namespace vertavo
