#pragma once

#include <optional>

namespace vertavo {

// Whether some client owns the X selection named `prefix` followed by the default screen's
// number (how a tray manager or a compositor announces itself), asked on Qt's own X
// connection. Nothing when the program does not run on X11.
[[nodiscard]] std::optional<bool> x11ScreenSelectionOwned(const char* prefix);

}  // namespace vertavo
