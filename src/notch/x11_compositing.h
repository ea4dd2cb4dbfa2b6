#pragma once

namespace vertavo {

// Whether the desktop blends translucent windows. On X11 that takes a running compositing
// manager (the owner of the _NET_WM_CM_S<screen> selection); without one the transparent parts
// of a window show black. Other platforms (Wayland, offscreen) always count as compositing.
[[nodiscard]] bool desktopComposites();

}  // namespace vertavo
