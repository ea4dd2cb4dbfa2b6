#pragma once

namespace vertavo {

// Wall-clock time stamps are seconds since 1970-01-01 00:00:00 UTC.
using WallTime = double;

// The two clocks the logic reads, injected so tests control time.
class Clock {
  public:
    virtual ~Clock() = default;
    // Wall clock: frames, history and saving.
    [[nodiscard]] virtual WallTime now() const = 0;
    // Monotonic seconds since boot: the idle rule and the frame throttle.
    [[nodiscard]] virtual double uptime() const = 0;
};

// The real clocks of this machine.
class SystemClock final : public Clock {
  public:
    [[nodiscard]] WallTime now() const override;
    [[nodiscard]] double uptime() const override;
};

}  // namespace vertavo
