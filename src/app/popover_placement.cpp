/*
 * Works out a screen position from plain rectangles, without asking the window system anything.
 * panelEdge() compares the screen with its usable area to find the panel's side; popoverPosition()
 * uses that side to choose where the popover stands relative to its anchor, then clamps the result
 * into the usable area.
 */
#include "app/popover_placement.h"

#include <algorithm>

namespace vertavo {

namespace {

// One past the last column, unlike QRect::right(), which gives x + width - 1; bottom() does the
// same for rows.
int right(const QRect& r) {
    return r.x() + r.width();
}

int bottom(const QRect& r) {
    return r.y() + r.height();
}

}  // namespace

PanelEdge panelEdge(const QRect& screen, const QRect& available) {
    const int top = available.y() - screen.y();
    const int below = bottom(screen) - bottom(available);
    const int left = available.x() - screen.x();
    const int beside = right(screen) - right(available);
    const int widest = std::max({top, below, left, beside});
    if (widest <= 0) {
        return PanelEdge::none;
    }
    // The widest strip is the panel's; a dock elsewhere is narrower.
    if (widest == top) {
        // On a tie the first match wins, in the order top, bottom, left, right.
        return PanelEdge::top;
    }
    if (widest == below) {
        return PanelEdge::bottom;
    }
    return widest == left ? PanelEdge::left : PanelEdge::right;
}

QPoint popoverPosition(QSize popover, std::optional<QRect> icon, std::optional<QPoint> activation,
                       const QRect& screen, const QRect& available) {
    const PanelEdge edge = panelEdge(screen, available);
    const int maxX = right(available) - popover.width();
    const int maxY = bottom(available) - popover.height();
    std::optional<QRect> anchor;
    if (icon && icon->isValid() && !icon->isEmpty()) {
        anchor = *icon;
    } else if (activation) {
        anchor = QRect(activation->x(), activation->y(), 0, 0);
    }

    int x = 0;
    int y = 0;
    if (!anchor) {
        const bool atRight = edge != PanelEdge::left;
        const bool atBottom = edge != PanelEdge::top && edge != PanelEdge::none;
        x = atRight ? maxX : available.x();
        y = atBottom ? maxY : available.y();
    } else if (edge == PanelEdge::left || edge == PanelEdge::right) {
        // Beside a vertical panel, centred on the anchor's height; towards the screen's middle.
        y = anchor->y() + (anchor->height() - popover.height()) / 2;
        x = edge == PanelEdge::left ? right(*anchor) + kPopoverGap
                                    : anchor->x() - kPopoverGap - popover.width();
    } else {
        // Centred without QRect::center(), which is a pixel off for even widths.
        x = anchor->x() + (anchor->width() - popover.width()) / 2;
        y = bottom(*anchor) + kPopoverGap;
        // With the usable area ending at 1040, an icon at y 1045 and 30 high, and a popover 300
        // high, y is 1079 and overflows, so it becomes 1045 - 4 - 300 = 741.
        if (y + popover.height() > bottom(available)) {
            y = anchor->y() - kPopoverGap - popover.height();
        }
    }
    // max() is applied last, so the area's top-left corner wins when maxX or maxY lies before it.
    x = std::max(available.x(), std::min(x, maxX));
    y = std::max(available.y(), std::min(y, maxY));
    return {x, y};
}

}  // namespace vertavo
