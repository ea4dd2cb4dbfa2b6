#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace vertavo {

// Space between the tray icon (or the pointer) and the popover.
inline constexpr int kPopoverGap = 4;

// Where the popover's top-left corner goes: centred under the tray icon when its place is
// known, else under the pointer; above it instead when there is no room below (an icon in a
// bottom panel); then moved fully into `available` (the screen's usable area), top-left first
// when it is larger than that area. The window system does none of this for us.
[[nodiscard]] QPoint popoverPosition(QSize popover, std::optional<QRect> icon, QPoint pointer,
                                     const QRect& available);

}  // namespace vertavo
