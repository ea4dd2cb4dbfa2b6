#pragma once

namespace vertavo {

// Picks the windowing platform before the application object exists. The island must place
// itself at the top centre of a screen, which Wayland compositors do not let a normal window
// do; in a Wayland session that also runs an X server (XWayland), the program therefore runs on
// X11 (QT_QPA_PLATFORM=xcb). An explicit QT_QPA_PLATFORM is kept. Returns true when it chose.
bool chooseIslandPlatform();

// Whether this run can place the island at the top centre of a screen, asked once the
// application object exists. Not on native Wayland, where a normal window cannot place itself,
// is not kept above and takes focus; `why` then says so in one line for the log.
bool islandCanBePlaced(const char*& why);

// Whether the desktop shows its notification banners where the island hangs: GNOME Shell puts
// them at the top centre, just below its top bar. Read from XDG_CURRENT_DESKTOP.
bool desktopBannersInIslandPlace();

}  // namespace vertavo
