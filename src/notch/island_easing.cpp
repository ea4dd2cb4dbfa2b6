/*
 * Turns an animation description into a duration and a function of linear time. A spring is solved
 * in closed form, so a frame depends only on its time and not on the frame before. The settle time
 * cuts the endless spring to a finite run, and the curve maps 0…1 onto that span.
 */
#include "notch/island_easing.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vertavo {

namespace {
constexpr double settleTolerance = 0.001;
}

double springProgress(double seconds, double response, double dampingFraction) {
    if (seconds <= 0) {
        return 0;
    }
    if (response <= 0) {
        return 1;
    }
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    // Must stay strictly below 1: at 1 `damped` would be zero and the division below would fail.
    if (zeta < 1) {
        const double decay = zeta * omega;
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-decay * seconds) *
                       (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
    }
    // Critically damped; stiffer damping is drawn the same, it only looks slower.
    return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
}

double springSettleTime(double response, double dampingFraction) {
    if (response <= 0) {
        return 0;
    }
    const double omega = 2 * std::numbers::pi / response;
    // The lower bound keeps the divisor above zero for an undamped spring. With response 0.4 and
    // damping 0.8, ln(1000) / 12.57 gives about 0.55 s.
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The envelope bounds the distance to the target; (1 + ωt) covers the critical case.
    double t = std::log(1 / settleTolerance) / (zeta * omega);
    if (zeta >= 1) {
        while (std::exp(-omega * t) * (1 + omega * t) > settleTolerance) {
            t += 0.01;
        }
    }
    return t;
}

IslandEasing IslandEasing::from(const IslandAnimation& animation) {
    switch (animation.curve) {
        case IslandAnimation::Curve::none:
            break;
        case IslandAnimation::Curve::easeOut:
            if (animation.duration > 0) {
                const QEasingCurve outCubic(QEasingCurve::OutCubic);
                return {animation.duration,
                        [outCubic](double p) { return outCubic.valueForProgress(p); }};
            }
            break;
        case IslandAnimation::Curve::spring: {
            // Copied into locals so that the lambda holds plain values and can outlive
            // `animation`.
            const double response = animation.response;
            const double damping = animation.dampingFraction;
            const double settle = springSettleTime(response, damping);
            if (settle > 0) {
                const double end = springProgress(settle, response, damping);
                // Scaled so the last frame lands exactly on the target.
                return {settle, [=](double p) {
                            return p >= 1 ? 1.0
                                          : springProgress(p * settle, response, damping) / end;
                        }};
            }
            break;
        }
    }
    // Reached for no curve and for durations or responses of zero or less; the curve is still
    // callable.
    return {0, [](double) { return 1.0; }};
}

}  // namespace vertavo
