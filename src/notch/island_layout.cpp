/*
 * Decides on which screen the island appears, how large it is and which rectangle its window
 * takes. The results feed each other: the chosen screen gives the layout, screen and layout give
 * the placement area, and layout and area give the panel's frame, first exact and then in whole
 * pixels. These steps work on plain values, so they run equally on fake screens. The Qt adapter at
 * the end is what reads the live screens and the cursor.
 */
#include "notch/island_layout.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vertavo {

namespace {
constexpr double floatingTopMargin = 12;
constexpr double unknownHousingWidth = 180;
constexpr double minimumHousingWidth = 120;
constexpr double floatingCollapsedWidth = 150;
constexpr double minimumWidth = 328;
constexpr double widthBeyondHousing = 100;
// Total for both sides: a centred island at this limit keeps 16 px free left and right.
constexpr double screenSideRoom = 32;
}  // namespace

// With two 1920 px screens side by side, x = 1920 belongs to the right one only.
// `QRectF::contains` counts both edges and would match both. A frame of zero width or height
// contains no point.
bool frameContains(const QRectF& frame, QPointF point) {
    return point.x() >= frame.left() && point.x() < frame.left() + frame.width() &&
           point.y() >= frame.top() && point.y() < frame.top() + frame.height();
}

std::optional<IslandScreen> chooseIslandScreen(const IslandScreens& screens) {
    const std::vector<IslandScreen> list = screens.screens();
    for (const IslandScreen& screen : list) {
        if (frameContains(screen.frame, screens.pointer())) {
            return screen;
        }
    }
    // The index comes from a separate call, so it is checked against this list before use; a stale
    // one falls through to the first screen.
    if (const auto primary = screens.primaryScreen(); primary && *primary < list.size()) {
        return list[*primary];
    }
    if (!list.empty()) {
        return list.front();
    }
    return std::nullopt;
}

IslandLayout islandLayout(const IslandScreen& screen) {
    IslandLayout layout;
    const double top = screen.topInset;
    layout.attached = top > 0;
    layout.cutoutHeight = layout.attached ? top : 0;
    layout.topMargin = layout.attached ? 0 : floatingTopMargin;
    double housingWidth = unknownHousingWidth;
    // Both areas are needed to work out the housing: a 1500 px frame with 620 px free on each side
    // leaves 260, which gives a collapsed width of 260 and a grown width of 360.
    if (screen.topLeftArea && screen.topRightArea) {
        housingWidth =
            screen.frame.width() - screen.topLeftArea->width() - screen.topRightArea->width();
    }
    layout.collapsedWidth =
        layout.attached ? std::max(housingWidth, minimumHousingWidth) : floatingCollapsedWidth;
    // The screen limit is applied last and beats the minimum: a floating island wants max(150 +
    // 100, 328) = 328, but on a 320 px screen it gets 288.
    layout.width = std::min(std::max(layout.collapsedWidth + widthBeyondHousing, minimumWidth),
                            screen.frame.width() - screenSideRoom);
    return layout;
}

QRectF islandPlacementFrame(const IslandScreen& screen, const IslandLayout& layout) {
    QRectF area = screen.frame;
    const QRectF available = screen.available.intersected(screen.frame);
    // Only the top edge moves; left and width stay those of the screen, so a desktop panel at the
    // side does not shift the island off centre. With the work area starting at y = 30, the area
    // starts there too.
    if (!layout.attached && !available.isEmpty() && available.top() > area.top()) {
        area.setTop(available.top());
    }
    return area;
}

QRectF islandPanelFrame(const IslandLayout& layout, const QRectF& screenFrame) {
    const double width = layout.width + 2 * islandPanelSideRoom;
    // A floating island gives 76 + 0 + 12 + 32 = 120 px; the margin lies inside the panel, whose
    // own top stays on the frame's edge.
    const double height =
        islandCardHeight + layout.cutoutHeight + layout.topMargin + islandPanelBottomRoom;
    const double midX = screenFrame.left() + screenFrame.width() / 2;
    return {midX - width / 2, screenFrame.top(), width, height};
}

QRect islandPanelGeometry(const IslandLayout& layout, const QRectF& screenFrame) {
    const QRectF frame = islandPanelFrame(layout, screenFrame);
    const int width = static_cast<int>(std::lround(frame.width()));
    const int height = static_cast<int>(std::lround(frame.height()));
    // Centre on whole pixels from the screen's left edge so even widths stay exact.
    const int left = static_cast<int>(std::lround(screenFrame.left())) +
                     static_cast<int>(std::lround((screenFrame.width() - width) / 2));
    return {left, static_cast<int>(std::lround(screenFrame.top())), width, height};
}

std::vector<IslandScreen> QtIslandScreens::screens() const {
    std::vector<IslandScreen> list;
    for (QScreen* screen : QGuiApplication::screens()) {
        IslandScreen described;
        described.frame = screen->geometry();
        described.available = screen->availableGeometry();
        described.screen = screen;
        list.push_back(described);
    }
    return list;
}

std::optional<std::size_t> QtIslandScreens::primaryScreen() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> all = QGuiApplication::screens();
    // The position counts in the same QGuiApplication order that `screens()` copies, which makes
    // it a valid index there; a missing primary gives -1.
    const auto index = all.indexOf(primary);
    if (primary == nullptr || index < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index);
}

QPointF QtIslandScreens::pointer() const {
    return QCursor::pos();
}

}  // namespace vertavo
