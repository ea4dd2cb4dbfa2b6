#pragma once

#include "notch/desktop_appearance.h"
#include "notch/reduce_motion_source.h"

namespace vertavo {

// The controller's reduce-motion switch read from the desktop appearance the view also uses, so
// both follow the same setting.
class DesktopReduceMotion final : public ReduceMotionSource {
  public:
    // `desktop` must outlive this object.
    explicit DesktopReduceMotion(const DesktopAppearance& desktop) : desktop_(desktop) {}
    [[nodiscard]] bool reduceMotion() const override { return desktop_.reduceMotion(); }

  private:
    const DesktopAppearance& desktop_;
};

}  // namespace vertavo
