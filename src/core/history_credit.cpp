/*
 * Measures posture time between readings by remembering just the time of the last counted one.
 */
#include "core/history_credit.h"

#include <algorithm>

namespace vertavo {

std::optional<double> HistoryCredit::credit(DetectionState state, bool wasCalibrating, WallTime now,
                                            double sampleInterval) {
    const bool counted =
        !wasCalibrating && (state == DetectionState::good || state == DetectionState::slouching);
    if (!counted) {
        lastCounted_.reset();
        return std::nullopt;
    }
    // With a 0.5 s interval the cap is 0.75 s, so a 60 s gap credits 0.75 s.
    const double seconds =
        lastCounted_ ? std::min(now - *lastCounted_, stepFactor * sampleInterval) : 0.0;
    lastCounted_ = now;
    return seconds;
}

}  // namespace vertavo
