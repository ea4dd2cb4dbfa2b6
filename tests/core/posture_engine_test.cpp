/*
 * Feeds timed ratio readings to a PostureEngine and compares the returned Evaluation, and often
 * the stored state, with what is expected. A ratio is judged by its relative drop below the
 * baseline: consecutive bad readings lead to slouching, and two recovery readings in a row lead
 * back to good. Calibration replaces the baseline from twenty collected readings, or fails and
 * keeps the old one. Time enters through the WallTime argument, so no test waits; the engine
 * carries its counters, collected readings and last reminder time from call to call, which makes
 * the order of calls and timestamps part of each test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/posture_engine.h"

namespace vertavo {

// Readable failure messages; found by argument-dependent lookup.
void PrintTo(const Evaluation& e, std::ostream* out) {
    *out << "{" << name(e.state) << ", nudge " << e.shouldNudge << ", baseline ";
    // The baseline is present when a calibration has just succeeded; ordinary judgements print
    // "absent".
    if (e.calibratedBaseline) {
        *out << *e.calibratedBaseline;
    } else {
        *out << "absent";
    }
    *out << "}";
}

namespace {

using State = DetectionState;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A large but whole number of seconds: a double near 8e8 still resolves about a ten-millionth of a
// second, so t0 + 45 or t0 + 0.5 is exact and limits can be tested at the boundary itself.
constexpr WallTime t0 = 800'000'000.0;

// With baseline 1.0 and the default tolerance 0.18.
constexpr double upright = 1.0;
constexpr double slumped = 0.7;    // drop 0.30: bad
constexpr double recovery = 0.87;  // drop 0.13: at most 0.75 × 0.18 = 0.135
constexpr double band = 0.86;      // drop 0.14: inside the hysteresis band

// Begins a calibration at `start` and feeds `readings` half a second apart.
Evaluation calibrate(PostureEngine& engine, const std::vector<double>& readings, WallTime start,
                     const PostureSettings& settings = {}) {
    engine.beginCalibration(start);
    // With no readings the caller gets the state left by beginCalibration, with no reminder and no
    // baseline.
    Evaluation last{engine.state()};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // The first reading falls on `start` itself, so twenty readings end at start + 9.5 and
        // nineteen at start + 9, far inside the 45 s limit. Tests that add a further reading rely
        // on these end times.
        last = engine.sample(readings[i], start + 0.5 * static_cast<double>(i), settings);
    }
    return last;
}

// The floor is exclusive: 0.02 is dropped and 0.021 kept. A rejected value leaves the engine
// without a baseline instead of being raised to the floor. The state is needsCalibration even for
// 1.3, because construction alone judges nothing.
TEST(PostureEngineTest, KeepsOnlyAFiniteBaselineAboveTheUsableFloor) {
    struct Case {
        std::optional<double> input;
        std::optional<double> kept;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {0.02, std::nullopt}, {0.0, std::nullopt},
        {-1.0, std::nullopt},         {inf, std::nullopt},  {-inf, std::nullopt},
        {nan, std::nullopt},          {0.021, 0.021},       {1.3, 1.3},
    };
    for (const Case& c : cases) {
        const PostureEngine engine(c.input);
        EXPECT_EQ(engine.baseline(), c.kept) << (c.input ? std::to_string(*c.input) : "absent");
        EXPECT_EQ(engine.state(), State::needsCalibration);
        EXPECT_TRUE(engine.calibrationSamples().empty());
    }
}

// needsCalibration is the starting state with or without a stored baseline. The first sample
// resolves it: a usable ratio is judged at once, an absent one gives noPerson, and no calibration
// has to run when the baseline is valid.
TEST(PostureEngineTest, AStoredBaselineWaitsForTheFirstReading) {
    PostureEngine usable(1.0);
    EXPECT_EQ(usable.state(), State::needsCalibration);
    EXPECT_EQ(usable.sample(upright, t0, {}), (Evaluation{State::good}));

    PostureEngine unusable(1.0);
    EXPECT_EQ(unusable.sample(std::nullopt, t0, {}), (Evaluation{State::noPerson}));

    // Without a baseline a usable reading cannot be judged.
    PostureEngine none;
    EXPECT_EQ(none.sample(upright, t0, {}), (Evaluation{State::needsCalibration}));
    EXPECT_EQ(none.state(), State::needsCalibration);
}

// Both ends of the window are excluded, so 0.02 and 3.0 are unusable while 0.021 and 2.99 count.
// An engine without a baseline tells the two kinds apart: a usable ratio asks for calibration, an
// unusable one reports noPerson.
TEST(PostureEngineTest, OnlyRatiosInsideTheOpenWindowAreReadings) {
    struct Case {
        std::optional<double> ratio;
        bool usable;
    };
    const std::vector<Case> cases = {
        {0.02, false}, {3.0, false},  {0.021, true}, {2.99, true},
        {1.0, true},   {0.0, false},  {-0.5, false}, {nan, false},
        {inf, false},  {-inf, false}, {3.5, false},  {std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::string label = c.ratio ? std::to_string(*c.ratio) : "absent";
        PostureEngine idle;
        EXPECT_EQ(idle.sample(c.ratio, t0, {}).state,
                  c.usable ? State::needsCalibration : State::noPerson)
            << label;

        // During calibration an unusable ratio does not surface as noPerson. The state stays
        // calibrating either way, so the number of collected readings is what shows whether the
        // ratio was accepted.
        PostureEngine calibrating;
        calibrating.beginCalibration(t0);
        EXPECT_EQ(calibrating.sample(c.ratio, t0 + 1, {}), (Evaluation{State::calibrating}))
            << label;
        EXPECT_EQ(calibrating.calibrationSamples().size(), c.usable ? 1U : 0U) << label;
    }
}

// Starts from the old baseline 0.7 so that keeping it and replacing it can be told apart. Unusable
// readings are mixed in to show that they neither count towards the twenty nor reset the count.
TEST(PostureEngineTest, CalibrationCompletesOnTheTwentiethUsableReading) {
    PostureEngine engine(0.7);
    engine.beginCalibration(t0);
    EXPECT_EQ(engine.state(), State::calibrating);
    const std::vector<std::optional<double>> unusable = {std::nullopt, nan, 0.02, 3.0, inf};
    WallTime now = t0;
    for (int i = 0; i < 19; ++i) {
        now += 0.5;
        EXPECT_EQ(engine.sample(0.5, now, {}), (Evaluation{State::calibrating}));
        // Cycles through the five unusable values, 0.1 s after the good reading, so timestamps
        // still rise. After 19 rounds the clock stands at t0 + 9.5 and 38 samples have been fed,
        // of which 19 count.
        EXPECT_EQ(engine.sample(unusable[i % unusable.size()], now + 0.1, {}),
                  (Evaluation{State::calibrating}));
    }
    EXPECT_EQ(engine.calibrationSamples().size(), 19U);
    EXPECT_EQ(engine.baseline(), 0.7);  // the old one stays until a calibration succeeds

    // The twentieth reading completes the calibration in the same call: the median of twenty 0.5
    // readings is 0.5, their spread is 0, and the result carries the new baseline.
    EXPECT_EQ(engine.sample(0.5, now + 0.5, {}), (Evaluation{State::good, false, 0.5}));
    EXPECT_EQ(engine.baseline(), 0.5);
    EXPECT_EQ(engine.calibrationSamples().size(), 20U);

    // The new baseline is reported once; the readings stay for the progress display.
    EXPECT_EQ(engine.sample(0.5, now + 1, {}), (Evaluation{State::good}));
    EXPECT_EQ(engine.calibrationSamples().size(), 20U);
    // A drop against the new baseline is judged: 0.4 is 20 % below 0.5.
    EXPECT_EQ(engine.sample(0.4, now + 1.5, {}).state, State::good);
    // The drop is relative, (0.5 - 0.4) / 0.5 = 0.20, above the tolerance 0.18. The first such
    // reading still reports good; the second reaches the default threshold of two.
    EXPECT_EQ(engine.sample(0.4, now + 2, {}).state, State::slouching);
}

// Builds 20 readings whose sorted elements 4 and 15 are `fifth` and `sixteenth`, elements
// 5..9 are `lowMiddle` and 10..14 are `highMiddle`, with outliers beyond both ends, and feeds
// them out of order.
std::vector<double> calibrationReadings(double fifth, double lowMiddle, double highMiddle,
                                        double sixteenth) {
    // Indices 0 to 3 and 16 to 19 hold the outliers. A check on the full range would see 2.9 - 0.1
    // = 2.8 and reject every set built here, so a passing case shows that the outer four on each
    // side are ignored.
    std::vector<double> sorted = {0.1, 0.2, 0.3, 0.4, fifth};
    sorted.insert(sorted.end(), 5, lowMiddle);
    sorted.insert(sorted.end(), 5, highMiddle);
    sorted.insert(sorted.end(), {sixteenth, 2.6, 2.7, 2.8, 2.9});
    std::vector<double> shuffled;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Stepping by 7 modulo 20 visits indices 0, 7, 14, 1, 8, 15 and so on, each exactly once.
        // If the list changes length, the step must stay coprime with it or readings would be
        // repeated and others lost.
        shuffled.push_back(sorted[(i * 7) % sorted.size()]);  // 7 is coprime with 20
    }
    return shuffled;
}

// The spread is sorted element 15 minus element 4, and it may be at most a quarter of the median.
// At median 1.0, 1.125 - 0.875 = 0.25 passes, while 1.126 - 0.875 = 0.251 fails. At median 0.5 the
// limit shrinks to 0.125, and 0.55 - 0.45 = 0.10 passes.
TEST(PostureEngineTest, CalibrationJudgesSteadinessByTheMiddleOfTheSortedReadings) {
    struct Case {
        const char* name;
        std::vector<double> readings;
        std::optional<double> baseline;  // absent: the calibration fails
    };
    // 0.875, 1.0 and 1.125 are exact in binary, so the boundary case is not decided by rounding.
    // In the fourth case the middle elements 9 and 10 are 0.9 and 1.1, which average to 1.0;
    // picking either one alone would give a different baseline.
    const std::vector<Case> cases = {
        {"spread exactly a quarter of the median passes",
         calibrationReadings(0.875, 1.0, 1.0, 1.125), 1.0},
        {"sixteenth reading a little higher fails", calibrationReadings(0.875, 1.0, 1.0, 1.126),
         std::nullopt},
        {"fifth reading a little lower fails", calibrationReadings(0.874, 1.0, 1.0, 1.125),
         std::nullopt},
        {"median is the mean of the two middle readings", calibrationReadings(0.9, 0.9, 1.1, 1.1),
         1.0},
        {"wide but steady at a low ratio", calibrationReadings(0.45, 0.5, 0.5, 0.55), 0.5},
    };
    for (const Case& c : cases) {
        // The old baseline 0.7 differs from both expected medians, so a failed calibration that
        // touched it would show.
        PostureEngine engine(0.7);
        const Evaluation result = calibrate(engine, c.readings, t0);
        if (c.baseline) {
            EXPECT_EQ(result.state, State::good) << c.name;
            ASSERT_TRUE(result.calibratedBaseline) << c.name;
            // Compared with a small rounding allowance because the median may be a computed mean;
            // the stored baseline must then equal the reported one exactly.
            EXPECT_DOUBLE_EQ(*result.calibratedBaseline, *c.baseline) << c.name;
            EXPECT_EQ(engine.baseline(), result.calibratedBaseline) << c.name;
        } else {
            EXPECT_EQ(result, (Evaluation{State::calibrationFailed})) << c.name;
            EXPECT_EQ(engine.baseline(), 0.7) << c.name;
            EXPECT_TRUE(engine.calibrationSamples().empty()) << c.name;
        }
    }
}

// The limit is inclusive and runs from beginCalibration, not from the last reading: 44.999 s still
// succeeds, 45.0 s fails. Time is checked ahead of completion, so a twentieth reading that arrives
// at the limit is lost.
TEST(PostureEngineTest, CalibrationFailsOnceFortyFiveSecondsHavePassed) {
    const std::vector<double> nineteen(19, 0.5);
    for (const auto& [elapsed, succeeds] :
         std::vector<std::pair<double, bool>>{{44.999, true}, {45.0, false}, {120.0, false}}) {
        // Built without a baseline, so whether one exists afterwards depends on this calibration
        // alone.
        PostureEngine engine;
        calibrate(engine, nineteen, t0);
        // Even the 20th reading cannot rescue a calibration that ran out of time.
        const Evaluation result = engine.sample(0.5, t0 + elapsed, {});
        EXPECT_EQ(result.state, succeeds ? State::good : State::calibrationFailed) << elapsed;
        EXPECT_EQ(result.calibratedBaseline.has_value(), succeeds) << elapsed;
        EXPECT_EQ(engine.baseline().has_value(), succeeds) << elapsed;
    }
}

TEST(PostureEngineTest, ExpireCalibrationFailsOnlyARunningCalibrationPastTheLimit) {
    PostureEngine idle(1.0);
    idle.sample(upright, t0, {});
    // Copies the whole engine, so the later comparison covers what its equality compares and not
    // just the state.
    const PostureEngine idleBefore = idle;
    EXPECT_FALSE(idle.expireCalibration(t0 + 1000));
    EXPECT_EQ(idle, idleBefore);

    PostureEngine engine(1.0);
    // Three readings at t0, t0 + 0.5 and t0 + 1 give the expiry something to discard.
    calibrate(engine, {0.5, 0.5, 0.5}, t0);
    const PostureEngine before = engine;
    EXPECT_FALSE(engine.expireCalibration(t0 + 44.9));
    EXPECT_FALSE(engine.expireCalibration(t0 - 10));  // a clock that ran back is not elapsed time
    EXPECT_EQ(engine, before);

    // Lets a calibration time out without a new reading. True is returned for the call that ends
    // it; that call also drops the readings and keeps the old baseline. The next call returns
    // false because the state is no longer calibrating.
    EXPECT_TRUE(engine.expireCalibration(t0 + 45));
    EXPECT_EQ(engine.state(), State::calibrationFailed);
    EXPECT_TRUE(engine.calibrationSamples().empty());
    EXPECT_EQ(engine.baseline(), 1.0);
    EXPECT_FALSE(engine.expireCalibration(t0 + 46));  // nothing left to expire
    EXPECT_EQ(engine.sample(upright, t0 + 47, {}), (Evaluation{State::calibrationFailed}));
}

TEST(PostureEngineTest, AFailedCalibrationHoldsUntilTheUserActs) {
    // Returns a fresh engine with baseline 1.0 whose calibration expired without a single reading,
    // so each scenario below starts from the same failure.
    const auto failed = [] {
        PostureEngine engine(1.0);
        engine.beginCalibration(t0);
        engine.expireCalibration(t0 + 45);
        return engine;
    };
    PostureEngine engine = failed();
    // Good, bad, absent and non-finite ratios are all ignored after a failure, even though the
    // baseline 1.0 could judge the first two. Leaving the state takes beginCalibration or
    // cancelCalibration.
    for (const std::optional<double> ratio :
         {std::optional<double>(upright), std::optional<double>(slumped), std::optional<double>(),
          std::optional<double>(nan)}) {
        EXPECT_EQ(engine.sample(ratio, t0 + 50, {}), (Evaluation{State::calibrationFailed}));
    }
    EXPECT_EQ(engine.baseline(), 1.0);

    engine.beginCalibration(t0 + 60);
    EXPECT_EQ(engine.state(), State::calibrating);
    EXPECT_EQ(engine.sample(0.5, t0 + 61, {}), (Evaluation{State::calibrating}));

    // Cancelling leads to a state that depends on the baseline: noPerson when one is stored, after
    // which the next reading is judged normally, and needsCalibration when there is none.
    PostureEngine cancelled = failed();
    cancelled.cancelCalibration();
    EXPECT_EQ(cancelled.state(), State::noPerson);
    EXPECT_EQ(cancelled.sample(upright, t0 + 61, {}), (Evaluation{State::good}));

    PostureEngine noBaseline;
    noBaseline.beginCalibration(t0);
    // Here sample() itself detects the timeout, without a call to expireCalibration.
    noBaseline.sample(0.5, t0 + 45, {});
    ASSERT_EQ(noBaseline.state(), State::calibrationFailed);
    noBaseline.cancelCalibration();
    EXPECT_EQ(noBaseline.state(), State::needsCalibration);
}

// Two resets are checked: leaving a calibration by cancelling, and starting a new one while
// another is still running. Neither may carry over readings, streaks or the old start time.
TEST(PostureEngineTest, CancelAndRestartDropTheCollectedReadingsAndCounters) {
    PostureEngine engine(1.0);
    engine.sample(slumped, t0, {});
    ASSERT_EQ(engine.sample(slumped, t0 + 1, {}).state, State::slouching);

    // Ten readings, half of what is needed, keep the calibration running until it is cancelled.
    calibrate(engine, std::vector<double>(10, 1.0), t0 + 2);
    engine.cancelCalibration();
    EXPECT_EQ(engine.state(), State::noPerson);
    EXPECT_TRUE(engine.calibrationSamples().empty());
    // Classification resumes from scratch: the old bad streak is gone.
    EXPECT_EQ(engine.sample(slumped, t0 + 20, {}).state, State::good);
    EXPECT_EQ(engine.sample(slumped, t0 + 21, {}).state, State::slouching);

    // Beginning again restarts both the count and the time limit.
    calibrate(engine, std::vector<double>(10, 0.6), t0 + 30);
    // The second start comes while the first calibration still holds ten readings of 0.6. If they
    // were kept, the tenth 0.8 would complete the calibration early and fewer than nineteen
    // readings of the new run would be needed.
    calibrate(engine, std::vector<double>(19, 0.8), t0 + 70);
    EXPECT_EQ(engine.calibrationSamples().size(), 19U);
    // 40 s after the second start but 80 s after the first, so success shows that the time limit
    // was restarted as well. The baseline 0.8 comes from the new readings alone.
    EXPECT_EQ(engine.sample(0.8, t0 + 110, {}), (Evaluation{State::good, false, 0.8}));
}

// One reading and the evaluation expected for it; an absent ratio stands for a missing face.
struct Step {
    std::optional<double> ratio;
    State state;
    bool nudge = false;
};

struct StreamCase {
    const char* name;
    std::vector<Step> steps;
    // Passed to the engine as written, without validation, so a case can hold values out of range.
    PostureSettings settings = {};
};

PostureSettings withThreshold(int threshold) {
    PostureSettings s;
    s.consecutiveBadSamplesThreshold = threshold;
    return s;
}

PostureSettings withTolerance(double tolerance) {
    PostureSettings s;
    s.slouchTolerance = tolerance;
    return s;
}

// Makes GoogleTest describe a case by its name instead of dumping the bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class PostureStreamTest : public ::testing::TestWithParam<StreamCase> {};

// Readings one second apart against baseline 1.0; with the 90 s cool-down only the confirming
// step of the first slouch can remind.
TEST_P(PostureStreamTest, ClassifiesEachReading) {
    const StreamCase& c = GetParam();
    PostureEngine engine(1.0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // The step index serves as the time in seconds, so even the longest stream ends long
        // before a second reminder could fall due.
        const Evaluation result =
            engine.sample(step.ratio, t0 + static_cast<double>(i), c.settings);
        // The expected Evaluation leaves the calibrated baseline absent, so the comparison also
        // fails if an ordinary reading reports one.
        EXPECT_EQ(result, (Evaluation{step.state, step.nudge})) << "step " << i;
        EXPECT_EQ(engine.state(), result.state) << "step " << i;
    }
}

// Worked drops at tolerance 0.18: 0.83 (0.17) is not bad, 0.81 (0.19) is, 0.87 (0.13) recovers,
// and 0.86 (0.14) does neither but clears the recovery count. The boundary case uses 0.25 because
// 0.75, 0.8125 and their drops 0.25 and 0.1875 are exact in binary. With tolerance limited to 0.3,
// a 0.65 reading (0.35) is bad, which it would not be at 0.9. A ratio above the baseline, such as
// 1.4, counts as recovery.
INSTANTIATE_TEST_SUITE_P(
    Streams, PostureStreamTest,
    ::testing::Values(StreamCase{"the second bad reading confirms and reminds",
                                 {{slumped, State::good}, {slumped, State::slouching, true}}},
                      StreamCase{"a good reading restarts the bad count",
                                 {{slumped, State::good},
                                  {upright, State::good},
                                  {slumped, State::good},
                                  {slumped, State::slouching, true}}},
                      StreamCase{"a missing face interrupts slouching and the bad count",
                                 {{slumped, State::good},
                                  {slumped, State::slouching, true},
                                  {std::nullopt, State::noPerson},
                                  {slumped, State::good},
                                  {slumped, State::slouching}}},
                      StreamCase{"two recovery readings end slouching",
                                 {{slumped, State::good},
                                  {slumped, State::slouching, true},
                                  {recovery, State::slouching},
                                  {recovery, State::good},
                                  {slumped, State::good}}},
                      StreamCase{"a band reading restarts the recovery count",
                                 {{slumped, State::good},
                                  {slumped, State::slouching, true},
                                  {recovery, State::slouching},
                                  {band, State::slouching},
                                  {recovery, State::slouching},
                                  {recovery, State::good}}},
                      StreamCase{"a bad reading restarts the recovery count",
                                 {{slumped, State::good},
                                  {slumped, State::slouching, true},
                                  {recovery, State::slouching},
                                  {slumped, State::slouching},
                                  {upright, State::slouching},
                                  {1.4, State::good}}},
                      StreamCase{"the worked values around tolerance 0.18",
                                 {{0.83, State::good},
                                  {0.83, State::good},
                                  {0.81, State::good},
                                  {0.81, State::slouching, true},
                                  {0.87, State::slouching},
                                  {0.86, State::slouching},
                                  {0.87, State::slouching},
                                  {0.87, State::good}}},
                      StreamCase{"exact boundaries: a drop equal to the tolerance is not bad, "
                                 "one equal to 0.75 of it recovers",
                                 {{0.75, State::good},
                                  {0.75, State::good},
                                  {0.5, State::good},
                                  {0.5, State::slouching, true},
                                  {0.8125, State::slouching},
                                  {0.8125, State::good}},
                                 withTolerance(0.25)},
                      StreamCase{"threshold 3 needs three bad readings",
                                 {{slumped, State::good},
                                  {slumped, State::good},
                                  {slumped, State::slouching, true}},
                                 withThreshold(3)},
                      StreamCase{"threshold 1 behaves as 2",
                                 {{slumped, State::good}, {slumped, State::slouching, true}},
                                 withThreshold(1)},
                      StreamCase{"tolerance 0.9 behaves as 0.3",
                                 {{0.75, State::good},
                                  {0.75, State::good},
                                  {0.65, State::good},
                                  {0.65, State::slouching, true}},
                                 withTolerance(0.9)}));

// Sets the four switches and leaves the threshold, tolerance and 90 s cool-down at their defaults,
// on which the timings of the test below depend.
PostureSettings channels(bool notifications, bool notch, bool system, bool sound) {
    PostureSettings s;
    s.notificationsEnabled = notifications;
    s.notchAlertsEnabled = notch;
    s.systemNotificationsEnabled = system;
    s.soundEnabled = sound;
    return s;
}

// A reminder needs the master switch and at least one of notch or system alerts. Sound alone does
// not count as a channel, and with the master switch off the other three make no difference.
TEST(PostureEngineTest, RemindsOnlyWithTheMasterSwitchAndAVisibleChannel) {
    struct Case {
        PostureSettings settings;
        bool fires;
    };
    const std::vector<Case> cases = {
        {channels(true, true, false, false), true},   {channels(true, false, true, false), true},
        {channels(true, true, true, true), true},     {channels(true, false, false, true), false},
        {channels(true, false, false, false), false}, {channels(false, true, true, true), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        PostureEngine engine(1.0);
        engine.sample(slumped, t0, c.settings);
        // The second bad reading confirms slouching whatever the switches say; they decide the
        // reminder, not the state.
        const Evaluation confirmed = engine.sample(slumped, t0 + 1, c.settings);
        EXPECT_EQ(confirmed, (Evaluation{State::slouching, c.fires})) << "case " << i;
        // Samples at 2, 31, 60 and 89 s, all before t0 + 91, when 90 s have passed since the
        // confirming reading.
        for (int k = 2; k < 91; k += 29) {  // inside the cool-down
            EXPECT_FALSE(engine.sample(slumped, t0 + k, c.settings).shouldNudge) << "case " << i;
        }
        if (!c.fires) {
            // A silent reminder must not start the cool-down.
            EXPECT_TRUE(engine.sample(slumped, t0 + 201, {}).shouldNudge) << "case " << i;
        }
    }
}

TEST(PostureEngineTest, RemindersRepeatAfterTheCooldownWhileSlouchingLasts) {
    PostureEngine engine(1.0);
    const PostureSettings s;  // 90 s
    // Each call feeds a reading and advances the engine, so the expectations below form one
    // sequence and cannot be reordered or dropped independently.
    const auto nudges = [&](std::optional<double> ratio, WallTime at) {
        return engine.sample(ratio, at, s).shouldNudge;
    };
    EXPECT_FALSE(nudges(slumped, t0));
    EXPECT_TRUE(nudges(slumped, t0 + 1));
    EXPECT_FALSE(nudges(slumped, t0 + 2));
    EXPECT_FALSE(nudges(slumped, t0 + 90.9));
    EXPECT_TRUE(nudges(slumped, t0 + 91));  // exactly the cool-down
    EXPECT_FALSE(nudges(band, t0 + 150));
    // 90 s after the reminder at t0 + 91. A band reading is too mild to be bad but does not end
    // slouching either, so it can still trigger a reminder.
    EXPECT_TRUE(nudges(band, t0 + 181));  // the band keeps slouching, and reminding
    // A first recovery reading never reminds, even once the cool-down has passed.
    EXPECT_FALSE(nudges(recovery, t0 + 400));
    EXPECT_EQ(engine.state(), State::slouching);
    // The single recovery reading did not end slouching, so no second bad reading is needed. The
    // reminder held back a second earlier comes at once.
    EXPECT_TRUE(nudges(slumped, t0 + 401));
}

// The last reminder was at t0 + 1. Earlier timestamps give a negative elapsed time, which counts
// as still cooling down, and they do not move the remembered time: 89 s later is quiet and 90 s
// later reminds, as if the clock had never run back.
TEST(PostureEngineTest, AClockThatRunsBackDelaysTheNextReminder) {
    PostureEngine engine(1.0);
    engine.sample(slumped, t0, {});
    ASSERT_TRUE(engine.sample(slumped, t0 + 1, {}).shouldNudge);
    EXPECT_FALSE(engine.sample(slumped, t0 - 3600, {}).shouldNudge);
    EXPECT_FALSE(engine.sample(slumped, t0 - 100, {}).shouldNudge);
    EXPECT_FALSE(engine.sample(slumped, t0 + 90, {}).shouldNudge);
    EXPECT_TRUE(engine.sample(slumped, t0 + 91, {}).shouldNudge);
}

TEST(PostureEngineTest, TheCooldownIsReadThroughValidation) {
    struct Case {
        double cooldown;
        double quiet;  // seconds after a reminder that must stay quiet
        double next;   // seconds after it that remind again
    };
    // The engine receives the raw setting, yet acts on the validated one: 1 s is raised to 5, a
    // NaN becomes the default 90, and 1e9 is cut to 1800.
    for (const Case& c : std::vector<Case>{{1, 4.9, 5}, {nan, 89, 90}, {1e9, 1799, 1800}}) {
        PostureSettings s;
        s.nudgeCooldown = c.cooldown;
        PostureEngine engine(1.0);
        engine.sample(slumped, t0, s);
        ASSERT_TRUE(engine.sample(slumped, t0 + 1, s).shouldNudge) << c.cooldown;
        // A quiet reading must not restart the cool-down, or the expectation on the next line,
        // counted from the original reminder, would fail.
        EXPECT_FALSE(engine.sample(slumped, t0 + 1 + c.quiet, s).shouldNudge) << c.cooldown;
        EXPECT_TRUE(engine.sample(slumped, t0 + 1 + c.next, s).shouldNudge) << c.cooldown;
    }
}

// Calibrating clears the streaks but not the time of the last reminder, so recalibrating cannot be
// used to get reminders more often. That time lives in the engine object, and a new one starts
// without it.
TEST(PostureEngineTest, TheCooldownSurvivesCalibrationButNotANewEngine) {
    PostureEngine engine(1.0);
    engine.sample(slumped, t0, {});
    ASSERT_TRUE(engine.sample(slumped, t0 + 1, {}).shouldNudge);

    engine.cancelCalibration();
    ASSERT_EQ(calibrate(engine, std::vector<double>(20, 1.0), t0 + 2).state, State::good);
    engine.sample(slumped, t0 + 20, {});
    // 20 s after the reminder at t0 + 1: slouching is confirmed again but stays silent.
    const Evaluation again = engine.sample(slumped, t0 + 21, {});
    EXPECT_EQ(again, (Evaluation{State::slouching, false}));

    // Takes over just the baseline value. Its reminder at t0 + 23 comes 22 s after the first
    // engine's, inside what would have been the cool-down.
    PostureEngine replaced(engine.baseline());
    replaced.sample(slumped, t0 + 22, {});
    EXPECT_TRUE(replaced.sample(slumped, t0 + 23, {}).shouldNudge);
}

}  // namespace
}  // namespace vertavo
