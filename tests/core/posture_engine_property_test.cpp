/*
 * Runs the posture engine through long random sessions and checks rules that must hold after each
 * sample, whatever the input. A seeded generator supplies settings, ratios, clock steps and
 * calibration actions, all drawn from one random stream. Adding, removing or reordering a draw
 * therefore changes everything that follows it for a given seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "core/posture_engine.h"

namespace vertavo {
namespace {

// Random but reproducible: a person who sits upright, slumps, leaves and comes back, a user
// who calibrates, cancels and changes settings (also to nonsense), and a clock that mostly
// moves forward but sometimes jumps back.
class RandomSession {
  public:
    explicit RandomSession(unsigned seed) : rng_(seed) {}

    PostureSettings settings() {
        PostureSettings s;
        s.consecutiveBadSamplesThreshold = pick({-3, 0, 1, 2, 3, 5, 10, 40});
        s.slouchTolerance = pick({0.0, 0.1, 0.18, 0.25, 0.3, 0.9, nan()});
        s.nudgeCooldown = pick({-1.0, 0.0, 5.0, 10.0, 30.0, 90.0, 5000.0, nan()});
        s.notificationsEnabled = coin(0.9);
        s.notchAlertsEnabled = coin(0.7);
        s.systemNotificationsEnabled = coin(0.3);
        s.soundEnabled = coin(0.5);
        return s;
    }

    // One roll picks the kind of reading: 5% none, 3% special values, 4% anything from -0.5 to 4,
    // and the remaining 88% the current posture with noise. A roll of 0.06 skips the first test
    // and lands in the special values.
    std::optional<double> ratio() {
        if (coin(0.02)) {
            posture_ = uniform(0.3, 1.6);  // the person moves
        }
        const double roll = uniform(0, 1);
        if (roll < 0.05) {
            return std::nullopt;
        }
        if (roll < 0.08) {
            return pick({0.0, 0.02, 3.0, -1.0, nan(), inf(), -inf(), 0.021, 2.99});
        }
        if (roll < 0.12) {
            return uniform(-0.5, 4.0);
        }
        // Noise has a 3% standard deviation, so a posture of 1.0 mostly reads between 0.94 and
        // 1.06.
        return posture_ * (1 + std::normal_distribution<double>(0, 0.03)(rng_));
    }

    // Despite jumps back of up to 200, the clock gains about 3 per step on average, so a session
    // covers roughly 9000 and even the 5000 cooldown can run out.
    double step() {
        if (coin(0.01)) {
            return -uniform(0, 200);
        }
        return coin(0.05) ? uniform(5, 120) : uniform(0.2, 2.0);
    }

    bool coin(double p) { return std::bernoulli_distribution(p)(rng_); }
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(rng_);
    }
    template <typename T>
    T pick(std::initializer_list<T> values) {
        // Both bounds are inclusive, hence the minus one; an empty list would wrap around, so
        // callers must pass at least one value.
        std::uniform_int_distribution<std::size_t> index(0, values.size() - 1);
        return *(values.begin() + index(rng_));
    }

  private:
    static constexpr double nan() { return std::numeric_limits<double>::quiet_NaN(); }
    static constexpr double inf() { return std::numeric_limits<double>::infinity(); }

    std::mt19937 rng_;
    double posture_ = 1.0;
};

bool stored(std::optional<double> baseline) {
    return !baseline || (std::isfinite(*baseline) && *baseline > 0.02);
}

TEST(PostureEnginePropertyTest, InvariantsHoldOverRandomSessions) {
    int reminders = 0;
    int calibrations = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        RandomSession session(seed);
        // The type is spelled out because it can't be deduced from a mix of nullopt and doubles.
        // Two of the starting values, 0.02 and -1.0, must not survive as the baseline.
        const std::optional<double> initial =
            session.pick<std::optional<double>>({std::nullopt, 1.0, 0.02, -1.0, 0.5});
        PostureEngine engine(initial);
        ASSERT_TRUE(stored(engine.baseline()));
        PostureSettings settings = session.settings();
        WallTime now = 800'000'000.0;
        std::optional<WallTime> lastReminder;

        for (int i = 0; i < 3000; ++i) {
            now += session.step();
            if (session.coin(0.01)) {
                settings = session.settings();
            }
            // At most one calibration action happens per step, always before the sample.
            if (session.coin(0.01)) {
                engine.beginCalibration(now);
            } else if (session.coin(0.003)) {
                engine.cancelCalibration();
            } else if (session.coin(0.01)) {
                engine.expireCalibration(now);
            }

            // Read after the calibration action, so the comparison below sees only the change made
            // by sample().
            const DetectionState before = engine.state();
            const Evaluation result = engine.sample(session.ratio(), now, settings);
            ASSERT_EQ(result.state, engine.state()) << "step " << i;
            ASSERT_TRUE(stored(engine.baseline())) << "step " << i;

            // A calibration completes exactly in the step that leaves calibrating for good.
            const bool completed =
                before == DetectionState::calibrating && result.state == DetectionState::good;
            ASSERT_EQ(result.calibratedBaseline.has_value(), completed) << "step " << i;
            if (completed) {
                ++calibrations;
                ASSERT_EQ(engine.baseline(), result.calibratedBaseline) << "step " << i;
                ASSERT_EQ(engine.calibrationSamples().size(),
                          static_cast<std::size_t>(PostureEngine::calibrationTarget));
            }

            if (result.shouldNudge) {
                ++reminders;
                // The engine gets the raw settings, which may hold NaN or negative numbers, so its
                // reminders are judged against the validated copy.
                const PostureSettings v = settings.validated();
                ASSERT_EQ(result.state, DetectionState::slouching) << "step " << i;
                ASSERT_TRUE(v.notificationsEnabled) << "step " << i;
                ASSERT_TRUE(v.notchAlertsEnabled || v.systemNotificationsEnabled) << "step " << i;
                if (lastReminder) {
                    // The gap is signed: after a reminder at 1000 with a cooldown of 30, a clock
                    // set back to 900 allows no reminder until 1030.
                    ASSERT_GE(now - *lastReminder, v.nudgeCooldown) << "step " << i;
                }
                lastReminder = now;
            }
        }
    }
    // The streams must actually exercise what the invariants are about.
    EXPECT_GT(reminders, 200);
    // Without these minimums the test could pass with no reminder or calibration ever happening.
    EXPECT_GT(calibrations, 100);
}

}  // namespace
}  // namespace vertavo
