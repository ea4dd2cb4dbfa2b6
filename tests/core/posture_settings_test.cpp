/*
 * Pins the default PostureSettings and the way validated() repairs a copy of them. Finite numbers
 * out of range move to the nearest bound, while NaN and infinities fall back to the field's
 * default. Table-driven tests write one bad value into otherwise default settings and compare the
 * result with the expected value. Flags, appearance and version must pass through unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "core/posture_settings.h"

namespace vertavo {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The numbers are compared exactly, so a change of any default listed here has to be made in both
// places.
TEST(PostureSettingsTest, DefaultsMatchAFreshInstallation) {
    const PostureSettings s;
    EXPECT_EQ(s.sampleInterval, 0.5);
    EXPECT_EQ(s.consecutiveBadSamplesThreshold, 2);
    EXPECT_EQ(s.slouchTolerance, 0.18);
    EXPECT_EQ(s.nudgeCooldown, 90);
    EXPECT_TRUE(s.notificationsEnabled);
    EXPECT_TRUE(s.notchAlertsEnabled);
    EXPECT_FALSE(s.systemNotificationsEnabled);
    EXPECT_FALSE(s.soundEnabled);
    EXPECT_TRUE(s.idlePauseEnabled);
    EXPECT_EQ(s.notchAlertAppearance, NotchAlertAppearance::system);
    EXPECT_EQ(s.detectionVersion, 2);
    // The defaults must lie inside their own ranges; otherwise a fresh installation would run with
    // values other than the ones it stores.
    EXPECT_EQ(s.validated(), s);
}

// The member pointer selects which number a case writes and reads, so one test body serves the
// interval, the tolerance and the cool-down.
struct DoubleCase {
    double PostureSettings::*field;
    const char* name;
    double input;
    double expected;
};

void PrintTo(const DoubleCase& c, std::ostream* out) {
    *out << c.name << " = " << c.input;
}

class ValidatedDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ValidatedDoubleTest, BringsTheNumberIntoRange) {
    const DoubleCase& c = GetParam();
    PostureSettings s;
    s.*c.field = c.input;
    // validated() returns a repaired copy; `s` keeps the bad input, which the comparison below
    // builds on.
    const PostureSettings v = s.validated();
    EXPECT_EQ(v.*c.field, c.expected) << c.name << " from " << c.input;

    // Only that field may change.
    PostureSettings expected = s;
    // Replacing the input also removes a NaN, which would never compare equal to itself and would
    // make the whole-struct comparison fail.
    expected.*c.field = c.expected;
    EXPECT_EQ(v, expected);
}

// The ranges are 0.5 to 10 for the interval, 0.1 to 0.3 for the tolerance and 5 to 1800 for the
// cool-down, bounds included. An infinity does not go to the nearest bound: an infinite tolerance
// gives 0.18, not 0.3, and a cool-down of minus infinity gives 90, not 5. For the interval the
// lower bound and the default are both 0.5.
INSTANTIATE_TEST_SUITE_P(
    Fields, ValidatedDoubleTest,
    ::testing::Values(DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", 0.1, 0.5},
                      DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", -3, 0.5},
                      DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", 12, 10},
                      DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", nan, 0.5},
                      DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", inf, 0.5},
                      DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", -inf, 0.5},
                      DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", 2.5, 2.5},
                      DoubleCase{&PostureSettings::sampleInterval, "sampleInterval", 10, 10},
                      DoubleCase{&PostureSettings::slouchTolerance, "slouchTolerance", 0.05, 0.1},
                      DoubleCase{&PostureSettings::slouchTolerance, "slouchTolerance", 0.5, 0.3},
                      DoubleCase{&PostureSettings::slouchTolerance, "slouchTolerance", inf, 0.18},
                      DoubleCase{&PostureSettings::slouchTolerance, "slouchTolerance", nan, 0.18},
                      DoubleCase{&PostureSettings::slouchTolerance, "slouchTolerance", 0.25, 0.25},
                      DoubleCase{&PostureSettings::nudgeCooldown, "nudgeCooldown", 1, 5},
                      DoubleCase{&PostureSettings::nudgeCooldown, "nudgeCooldown", 7200, 1800},
                      DoubleCase{&PostureSettings::nudgeCooldown, "nudgeCooldown", nan, 90},
                      DoubleCase{&PostureSettings::nudgeCooldown, "nudgeCooldown", -inf, 90},
                      DoubleCase{&PostureSettings::nudgeCooldown, "nudgeCooldown", 300, 300}));

// Each pair holds the stored threshold and the one expected after validation.
class ValidatedThresholdTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ValidatedThresholdTest, BringsTheCountIntoRange) {
    PostureSettings s;
    s.consecutiveBadSamplesThreshold = GetParam().first;
    EXPECT_EQ(s.validated().consecutiveBadSamplesThreshold, GetParam().second);
}

// The count is held between 2 and 10. The smallest and largest int check that the limits hold at
// the ends of the type, and 2, 7 and 10 that valid counts stay as they are.
INSTANTIATE_TEST_SUITE_P(Counts, ValidatedThresholdTest,
                         ::testing::Values(std::pair{0, 2}, std::pair{1, 2}, std::pair{-5, 2},
                                           std::pair{std::numeric_limits<int>::min(), 2},
                                           std::pair{25, 10},
                                           std::pair{std::numeric_limits<int>::max(), 10},
                                           std::pair{2, 2}, std::pair{7, 7}, std::pair{10, 10}));

// Every flag is set to the opposite of its default, so a validated() that rebuilt the settings
// from defaults and forgot to copy one would be caught.
TEST(PostureSettingsTest, ValidatedCopiesFlagsAppearanceAndVersionUnchanged) {
    PostureSettings s;
    s.notificationsEnabled = false;
    s.notchAlertsEnabled = false;
    s.systemNotificationsEnabled = true;
    s.soundEnabled = true;
    s.idlePauseEnabled = false;
    s.notchAlertAppearance = NotchAlertAppearance::liquidGlass;
    // Differs from the default 2 and must not be reset to it.
    s.detectionVersion = 7;
    s.sampleInterval = nan;  // a number out of range must not disturb the rest
    const PostureSettings v = s.validated();
    EXPECT_FALSE(v.notificationsEnabled);
    EXPECT_FALSE(v.notchAlertsEnabled);
    EXPECT_TRUE(v.systemNotificationsEnabled);
    EXPECT_TRUE(v.soundEnabled);
    EXPECT_FALSE(v.idlePauseEnabled);
    EXPECT_EQ(v.notchAlertAppearance, NotchAlertAppearance::liquidGlass);
    EXPECT_EQ(v.detectionVersion, 7);
    // Validating twice changes nothing more. The equality also shows that the NaN interval is
    // gone, since a remaining NaN would make `v` unequal to itself.
    EXPECT_EQ(v.validated(), v);
}

}  // namespace
}  // namespace vertavo
