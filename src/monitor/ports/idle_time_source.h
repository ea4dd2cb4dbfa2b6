#pragma once

namespace vertavo {

// System-wide input idle time: how long ago the user last touched keyboard, mouse or any other
// input device anywhere in the session (not only in this program).
class IdleTimeSource {
  public:
    virtual ~IdleTimeSource() = default;

    // Seconds since the last input event, or not-a-number when no source can tell (the idle rule
    // then never pauses). Called from the main thread once per tick; it returns quickly.
    [[nodiscard]] virtual double systemIdleSeconds() = 0;
};

}  // namespace vertavo
