/*
 * Works out the popover's corner by plain integer arithmetic: below the anchor first, above it if
 * the bottom edge would be crossed, then clamped on both axes.
 */
#include "app/popover_placement.h"

#include <algorithm>

namespace vertavo {

QPoint popoverPosition(QSize popover, std::optional<QRect> icon, QPoint pointer,
                       const QRect& available) {
    const QRect anchor =
        icon && icon->isValid() && !icon->isEmpty() ? *icon : QRect(pointer.x(), pointer.y(), 0, 0);
    // Centred without QRect::center(), which is a pixel off for even widths.
    int x = anchor.x() + (anchor.width() - popover.width()) / 2;
    int y = anchor.y() + anchor.height() + kPopoverGap;
    const int availableBottom = available.y() + available.height();
    if (y + popover.height() > availableBottom) {
        y = anchor.y() - kPopoverGap - popover.height();
    }
    const int maxX = available.x() + available.width() - popover.width();
    const int maxY = availableBottom - popover.height();
    // The outer max wins when the popover is too large: 500 wide in a 400-wide area at 0 gives
    // maxX -100, and x ends at 0.
    x = std::max(available.x(), std::min(x, maxX));
    y = std::max(available.y(), std::min(y, maxY));
    return {x, y};
}

}  // namespace vertavo
