#pragma once

#include <QPoint>

class QWindow;

namespace vertavo {

// Gives the island's window its place, its stacking and its focus rules on a desktop where a
// window cannot place itself (native Wayland), through the desktop's own shell protocol.
class IslandWindowPlacement {
  public:
    virtual ~IslandWindowPlacement() = default;
    // The window has just been shown (or shown again) and has not drawn its first frame yet:
    // put it at `topLeft` (global coordinates), above other windows, without taking focus.
    virtual void shown(QWindow& window, QPoint topLeft) = 0;
    // The window is about to be hidden.
    virtual void hiding(QWindow& window) = 0;
};

}  // namespace vertavo
