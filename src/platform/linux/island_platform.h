#pragma once

#include <QString>
#include <memory>

#include "notch/island_window_placement.h"

namespace vertavo {

// Picks the windowing platform before the application object exists. The island must place
// itself at the top centre of a screen, which Wayland compositors do not let a normal window
// do; in a Wayland session that also runs an X server (XWayland), the program therefore runs on
// X11 (QT_QPA_PLATFORM=xcb). An explicit QT_QPA_PLATFORM is kept. Returns true when it chose.
bool chooseIslandPlatform();

// How this run can show the island, decided once the application object exists. On X11 the
// window places itself. On native Wayland a normal window cannot: it is placed by the
// compositor, not kept above and focused. There KDE Plasma's shell protocol places it; on other
// compositors the island is off for the run.
struct IslandWindowing {
    bool placeable = true;
    // Where the desktop places the window for us; null where it places itself.
    std::unique_ptr<IslandWindowPlacement> placement;
    // Why the island is off, one line for the log; empty while it is on.
    QString why;
};
IslandWindowing islandWindowing();

// Whether the desktop shows its notification banners where the island hangs: GNOME Shell puts
// them at the top centre, just below its top bar. Read from XDG_CURRENT_DESKTOP.
bool desktopBannersInIslandPlace();

}  // namespace vertavo
