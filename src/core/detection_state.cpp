/*
 * Turns a detection state into its case name; the returned views point to string literals, so they
 * stay valid for the whole run, and a value outside the enumeration reads as needsCalibration.
 */
#include "core/detection_state.h"

namespace vertavo {

std::string_view name(DetectionState state) {
    switch (state) {
        case DetectionState::needsCalibration:
            return "needsCalibration";
        case DetectionState::calibrating:
            return "calibrating";
        case DetectionState::good:
            return "good";
        case DetectionState::slouching:
            return "slouching";
        case DetectionState::noPerson:
            return "noPerson";
        case DetectionState::calibrationFailed:
            return "calibrationFailed";
    }
    return "needsCalibration";
}

}  // namespace vertavo
