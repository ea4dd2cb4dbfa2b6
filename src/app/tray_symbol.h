#pragma once

#include <QIcon>
#include <string_view>

#include "core/detection_state.h"

namespace vertavo {

// The tray icon's symbol: "figure.seated.side" while monitoring runs and the user slouches,
// "figure.stand" while it runs otherwise, "pause.circle" when it is off or paused (the monitor
// then reports it as not running).
[[nodiscard]] std::string_view traySymbol(bool isRunning, DetectionState state);

// The symbol drawn for a tray at the usual sizes (16 to 64 pixels), in trayTint().
[[nodiscard]] QIcon trayIcon(std::string_view symbol);

// Panels may be light or dark, and the desktop's colour scheme does not say which (a dark top
// bar over a light theme is common), so the glyph is a neutral mid-tone with a contrast of at
// least 3.5:1 on white and on near-black panels alike; an outlined glyph reads as a double line
// at tray sizes.
[[nodiscard]] const QColor& trayTint();

}  // namespace vertavo
