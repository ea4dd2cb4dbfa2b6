#pragma once

#include <QIcon>
#include <string_view>

#include "core/detection_state.h"

namespace vertavo {

// The tray icon's symbol: "figure.seated.side" while monitoring runs and the user slouches,
// "figure.stand" while it runs otherwise, "pause.circle" when it is off or paused (the monitor
// then reports it as not running).
[[nodiscard]] std::string_view traySymbol(bool isRunning, DetectionState state);

// The symbol drawn for a tray at the usual sizes (16 to 64 pixels). Panels may be light or
// dark and tell us neither reliably, so the glyph is near-white inside a dark outline: legible
// on both, as the island's own glyphs are on any picture behind them.
[[nodiscard]] QIcon trayIcon(std::string_view symbol);

}  // namespace vertavo
