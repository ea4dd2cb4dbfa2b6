#pragma once

#include <optional>

#include "core/clock.h"
#include "core/detection_state.h"

namespace vertavo {

// How readings credit time to the history. A reading classified good or slouching, taken
// outside a calibration, counts. The first counted reading of a run credits 0 s; each later one
// credits the time since the previous counted reading, at most stepFactor sampling intervals, so
// that a stall, a sleep or a skipped frame is not credited as posture. Any other reading ends
// the run. The monitor and the replay tool both credit through this class.
class HistoryCredit {
  public:
    static constexpr double stepFactor = 1.5;

    // The seconds this reading credits in the history, or nothing when it does not count.
    // `wasCalibrating`: a calibration was running before this reading.
    [[nodiscard]] std::optional<double> credit(DetectionState state, bool wasCalibrating,
                                               WallTime now, double sampleInterval);
    // Ends the run, so the next counted reading credits 0 s.
    void endRun() { lastCounted_.reset(); }

  private:
    std::optional<WallTime> lastCounted_;
};

}  // namespace vertavo
