#pragma once

namespace vertavo {

// Picks the windowing platform before the application object exists. The island must place
// itself at the top centre of a screen, which Wayland compositors do not let a normal window
// do; in a Wayland session that also runs an X server (XWayland), the program therefore runs on
// X11 (QT_QPA_PLATFORM=xcb). An explicit QT_QPA_PLATFORM is kept. Returns true when it chose.
bool chooseIslandPlatform();

}  // namespace vertavo
