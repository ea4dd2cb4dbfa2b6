#pragma once

#include "notch/island_animation.h"

#include <functional>

namespace vertavo {

// Progress of a damped spring released from 0 towards 1 after `seconds`: `response` is the
// period of the undamped spring, `dampingFraction` 1 is critically damped, below 1 it overshoots.
[[nodiscard]] double springProgress(double seconds, double response, double dampingFraction);

// How long a spring runs until it stays within 0.1 % of its target.
[[nodiscard]] double springSettleTime(double response, double dampingFraction);

// The easing of one animation: the curve and how long it runs.
struct IslandEasing {
    double duration = 0;  // seconds; 0 means the change is drawn at once
    // Maps linear time progress 0…1 to value progress; exactly 1 at the end.
    std::function<double(double)> curve;

    [[nodiscard]] static IslandEasing from(const IslandAnimation& animation);
};

}  // namespace vertavo
