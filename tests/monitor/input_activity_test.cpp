/*
 * Checks the rule that decides when to pause for an idle user. Both the system's idle time and the
 * time since the last recorded interaction must reach 300 s, and the feature must be enabled.
 * Unusable numbers lead to no pause.
 */
#include "monitor/input_activity.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace vertavo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// lastInteraction and now are points on one clock, in seconds; systemIdle is a duration.
struct IdleCase {
    const char* name;
    double lastInteraction;
    double systemIdle;
    double now;
    bool enabled;
    bool expected;
};

TEST(InputActivity, IdleRuleNeedsBothMeasuresAtFiveMinutes) {
    // The interaction's age is now minus lastInteraction: 1300 - 1000 = 300 pauses, 1300 -
    // 1000.001 falls just short. An interaction in the future gives a negative age, so it does not
    // pause.
    const IdleCase cases[] = {
        {"both exactly 300 s", 1000, 300, 1300, true, true},
        {"both well past", 1000, 900, 2000, true, true},
        {"system idle just short", 1000, 299.999, 1300, true, false},
        {"interaction just short", 1000.001, 300, 1300, true, false},
        {"system idle 400 s, interaction 100 s ago", 1200, 400, 1300, true, false},
        {"disabled", 1000, 900, 2000, false, false},
        {"idle not a number", 1000, nan, 2000, true, false},
        {"idle infinite", 1000, inf, 2000, true, false},
        {"idle negative", 1000, -1, 2000, true, false},
        {"idle negative zero counts as zero", 1000, -0.0, 2000, true, false},
        {"now not a number", 1000, 900, nan, true, false},
        {"now infinite", 1000, 900, inf, true, false},
        {"interaction in the future", 5000, 900, 2000, true, false},
    };
    for (const IdleCase& c : cases) {
        InputActivity activity(c.lastInteraction);
        EXPECT_EQ(activity.shouldPause(c.systemIdle, c.now, c.enabled), c.expected) << c.name;
    }
}

TEST(InputActivity, RecordingAnInteractionRestartsTheCount) {
    InputActivity activity(0);
    EXPECT_TRUE(activity.shouldPause(600, 600, true));
    activity.recordInteraction(500);
    EXPECT_EQ(activity.lastInteraction, 500);
    EXPECT_FALSE(activity.shouldPause(600, 600, true));
    // Counted from the interaction at 500, exactly 300 s have passed at 800; at 600 it was 100 s.
    EXPECT_TRUE(activity.shouldPause(600, 800, true));
}

}  // namespace
}  // namespace vertavo
