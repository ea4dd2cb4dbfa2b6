#pragma once

#include "core/clock.h"

namespace vertavo::testing {

// A clock that only moves when the test says so.
class FakeClock final : public Clock {
public:
    explicit FakeClock(WallTime wall = 800'000'000.0, double uptime = 1000.0)
        : wall_(wall), uptime_(uptime) {}

    [[nodiscard]] WallTime now() const override { return wall_; }
    [[nodiscard]] double uptime() const override { return uptime_; }

    // Moves both clocks forward together.
    void advance(double seconds) {
        wall_ += seconds;
        uptime_ += seconds;
    }
    void setWall(WallTime wall) { wall_ = wall; }
    void setUptime(double uptime) { uptime_ = uptime; }

private:
    WallTime wall_;
    double uptime_;
};

}  // namespace vertavo::testing
