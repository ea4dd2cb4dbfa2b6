#pragma once

#include "notch/desktop_compositing.h"

namespace vertavo {

// On X11 the desktop blends translucent windows while a compositing manager runs, that is while
// some client owns the _NET_WM_CM_S<screen> selection; the server is asked at every call. On
// any other Qt platform (Wayland, offscreen) the answer is always yes.
class X11DesktopCompositing final : public DesktopCompositing {
  public:
    [[nodiscard]] bool composites() const override;
};

}  // namespace vertavo
