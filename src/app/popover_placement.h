#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace vertavo {

// Space between the tray icon (or the point the tray sent) and the popover.
inline constexpr int kPopoverGap = 4;

// Which side of the screen a panel takes, read from what the screen's usable area leaves out.
enum class PanelEdge { none, top, bottom, left, right };
[[nodiscard]] PanelEdge panelEdge(const QRect& screen, const QRect& available);

// Where the popover's top-left corner goes, on a screen whose usable area is `available` (the
// screen less its panels):
// - by the tray icon when its place is known, else by the point the tray sent with its
//   activation: under it (above it instead when there is no room below, as in a bottom panel),
//   or beside it when the panel stands at the left or right edge;
// - without either, in the usable area's corner at the panel's tray end (the right end of a
//   horizontal panel, the bottom end of a vertical one; top right when no panel is known);
// - then moved fully into `available`, so it never covers a panel; top-left first when it is
//   larger than that area. The window system does none of this for us.
[[nodiscard]] QPoint popoverPosition(QSize popover, std::optional<QRect> icon,
                                     std::optional<QPoint> activation, const QRect& screen,
                                     const QRect& available);

}  // namespace vertavo
