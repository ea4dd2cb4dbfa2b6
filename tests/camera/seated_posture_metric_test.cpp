#include "camera/seated_posture_metric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vertavo {
namespace {

struct RatioCase {
    double y;
    double h;
    std::optional<double> expected;
};

class SeatedPostureMetricTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(SeatedPostureMetricTest, RatioFollowsTheBoundsAndTheWindow) {
    const RatioCase c = GetParam();
    const auto r = SeatedPostureMetric::ratio(c.y, c.h);
    if (!c.expected) {
        EXPECT_FALSE(r.has_value()) << "y=" << c.y << " h=" << c.h << " gave " << r.value_or(0);
    } else {
        ASSERT_TRUE(r.has_value()) << "y=" << c.y << " h=" << c.h;
        EXPECT_NEAR(*r, *c.expected, 1e-4);
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, SeatedPostureMetricTest,
    ::testing::Values(RatioCase{0.3, 0.2, 0.3}, RatioCase{0.5, 0.25, 0.4},
                      RatioCase{0.12, 0.12, 0.2},
                      // Lower edge at or below 0.01; just above it the ratio is too small.
                      RatioCase{0.01, 0.2, std::nullopt}, RatioCase{0.0101, 0.2, std::nullopt},
                      // Upper edge at most 0.01 beyond the frame.
                      RatioCase{0.2, 0.81, 0.2 * 0.2 / 0.81}, RatioCase{0.2, 0.8101, std::nullopt},
                      RatioCase{0.1, 0.86, std::nullopt},
                      // Window: not above 0.02 / at the edge.
                      RatioCase{0.05, 0.6, std::nullopt}, RatioCase{0.1, 0.8, 0.025},
                      // Height bounds and the largest ratio the bounds allow.
                      RatioCase{0.5, 0.0799, std::nullopt}, RatioCase{0.93, 0.08, 2.325},
                      RatioCase{0.3, 0.851, std::nullopt},
                      // Non-finite input.
                      RatioCase{nan, 0.2, std::nullopt}, RatioCase{inf, 0.2, std::nullopt},
                      RatioCase{0.3, nan, std::nullopt}, RatioCase{0.3, inf, std::nullopt},
                      RatioCase{-inf, 0.2, std::nullopt}));

}  // namespace
}  // namespace vertavo
