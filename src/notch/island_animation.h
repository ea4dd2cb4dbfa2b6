#pragma once

#include <QMetaType>

namespace vertavo {

// How the view should animate one change of the island model. The controller decides; the view
// only follows (none means the new value is drawn at once).
struct IslandAnimation {
    enum class Curve { none, easeOut, spring };

    Curve curve = Curve::none;
    double duration = 0.0;         // easeOut: seconds
    double response = 0.0;         // spring: seconds for one period of the undamped spring
    double dampingFraction = 0.0;  // spring: 1 is critically damped
    double blendDuration = 0.0;    // spring

    static constexpr IslandAnimation none() { return {}; }
    static constexpr IslandAnimation easeOut(double seconds) {
        return {Curve::easeOut, seconds, 0.0, 0.0, 0.0};
    }
    static constexpr IslandAnimation spring(double response, double dampingFraction,
                                            double blendDuration = 0.0) {
        return {Curve::spring, 0.0, response, dampingFraction, blendDuration};
    }

    bool operator==(const IslandAnimation&) const = default;
};

}  // namespace vertavo

Q_DECLARE_METATYPE(vertavo::IslandAnimation)
