#pragma once

#include <string_view>

namespace vertavo {

// The posture classification. Never stored on disk.
enum class DetectionState {
    needsCalibration,
    calibrating,
    good,
    slouching,
    noPerson,
    calibrationFailed,
};

// The case name, as the replay tool prints it.
std::string_view name(DetectionState state);

}  // namespace vertavo
