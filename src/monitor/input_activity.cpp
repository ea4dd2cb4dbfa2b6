#include "monitor/input_activity.h"

#include <algorithm>
#include <cmath>

namespace vertavo {

bool InputActivity::shouldPause(double systemIdle, double now, bool enabled) const {
    if (!enabled) {
        return false;
    }
    // Negative zero compares equal to zero, so it counts as zero here.
    if (!std::isfinite(systemIdle) || systemIdle < 0 || !std::isfinite(now)) {
        return false;
    }
    const double sinceInteraction = now - lastInteraction;
    const double idle = sinceInteraction >= 0 ? std::min(sinceInteraction, systemIdle) : 0;
    return idle >= idleLimit;
}

}  // namespace vertavo
