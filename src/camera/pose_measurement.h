#pragma once

#include <optional>
#include <string>

namespace vertavo {

// What one analysed frame tells the monitor: an optional face-position ratio and a hint for the
// user, which is always present (also alongside a valid ratio).
struct PoseMeasurement {
    std::optional<double> ratio;
    std::string hint;

    friend bool operator==(const PoseMeasurement&, const PoseMeasurement&) = default;
};

}  // namespace vertavo
