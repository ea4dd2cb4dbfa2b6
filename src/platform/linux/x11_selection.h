#pragma once

#include <QMargins>
#include <optional>

namespace vertavo {

// Whether some client owns the X selection named `prefix` followed by the default screen's
// number (how a tray manager or a compositor announces itself), asked on Qt's own X
// connection. Nothing when the program does not run on X11.
[[nodiscard]] std::optional<bool> x11ScreenSelectionOwned(const char* prefix);

// What the X clients' struts (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT: docks and panels)
// reserve at each edge of the root window, the largest of each; nothing when the program does
// not run on X11. A window manager turns these into the screens' usable areas; without one
// nobody does.
[[nodiscard]] std::optional<QMargins> x11ReservedEdges();

// True when the program runs on X11 and the X server is a Wayland compositor's Xwayland.
[[nodiscard]] bool x11ServerIsXwayland();

}  // namespace vertavo
