#pragma once

namespace vertavo {

// The desktop's reduce-motion accessibility switch, read afresh at each use.
class ReduceMotionSource {
  public:
    virtual ~ReduceMotionSource() = default;
    [[nodiscard]] virtual bool reduceMotion() const = 0;
};

}  // namespace vertavo
