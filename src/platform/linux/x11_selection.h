#pragma once

#include <optional>

namespace vertavo {

// Whether some client owns the X selection named `prefix` followed by the default screen's
// number (how a tray manager or a compositor announces itself), asked on Qt's own X
// connection. Nothing when the program does not run on X11.
[[nodiscard]] std::optional<bool> x11ScreenSelectionOwned(const char* prefix);

// True when the program runs on X11 and the X server is a Wayland compositor's Xwayland.
[[nodiscard]] bool x11ServerIsXwayland();

}  // namespace vertavo
