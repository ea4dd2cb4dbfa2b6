#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

class QScreen;

namespace vertavo {

// Geometry of the island for one screen, computed afresh at every presentation.
// Lengths are in device-independent pixels.
struct IslandLayout {
    double width = 328;           // expanded island
    double collapsedWidth = 150;  // collapsed island; the housing's width when attached
    double cutoutHeight = 0;      // top area taken by the camera housing; 0 without one
    double topMargin = 12;        // gap between the screen's top edge and the island
    bool attached = false;        // flush with the top edge, square top corners

    friend bool operator==(const IslandLayout&, const IslandLayout&) = default;
};

// What the island needs to know about one screen. Frames are in global coordinates with the
// origin at the top left (y grows downwards), as Qt reports them.
struct IslandScreen {
    QRectF frame;
    // The part of the frame not taken by the desktop's own panels (the work area); empty when
    // the desktop does not say.
    QRectF available;
    // Top safe-area inset: the height of the camera housing; 0 on a screen without one.
    double topInset = 0;
    // Unobscured areas left and right of the housing, when the screen reports them.
    std::optional<QRectF> topLeftArea;
    std::optional<QRectF> topRightArea;
    // The real screen behind this description; empty for fake screens.
    QPointer<QScreen> screen;
};

// The screens port: the screen list in system order, the primary screen and the pointer.
class IslandScreens {
  public:
    virtual ~IslandScreens() = default;
    [[nodiscard]] virtual std::vector<IslandScreen> screens() const = 0;
    // Index into screens() of the primary screen, if there is one.
    [[nodiscard]] virtual std::optional<std::size_t> primaryScreen() const = 0;
    // Pointer position in global coordinates; read afresh for every screen tested.
    [[nodiscard]] virtual QPointF pointer() const = 0;
};

// Half-open point-in-rectangle test: the minimum edges belong to the rectangle, the maximum
// edges (right and bottom in these coordinates) belong to the neighbouring screen.
[[nodiscard]] bool frameContains(const QRectF& frame, QPointF point);

// The screen under the pointer, else the primary screen, else the first; none for an empty list.
[[nodiscard]] std::optional<IslandScreen> chooseIslandScreen(const IslandScreens& screens);

[[nodiscard]] IslandLayout islandLayout(const IslandScreen& screen);

// The panel leaves 20 px on each side and 32 px below the grown island for its shadow.
inline constexpr double islandPanelSideRoom = 20;
inline constexpr double islandPanelBottomRoom = 32;
// Height of the grown island below the housing.
inline constexpr double islandCardHeight = 76;

// The area the panel is placed against: the screen's frame, except that a floating island starts
// at the top edge of the available area, so it hangs below a top panel instead of covering it.
// An attached island stays on the screen's top edge, around the housing.
[[nodiscard]] QRectF islandPlacementFrame(const IslandScreen& screen, const IslandLayout& layout);

// The panel's frame: centred horizontally, its top edge on the top edge of `screenFrame`.
[[nodiscard]] QRectF islandPanelFrame(const IslandLayout& layout, const QRectF& screenFrame);
// The same frame on whole pixels, as windows need it.
[[nodiscard]] QRect islandPanelGeometry(const IslandLayout& layout, const QRectF& screenFrame);

// The Qt adapter: QGuiApplication's screens with their available areas, its primary screen and
// QCursor. Linux screens report no camera housing, so they get the floating geometry.
class QtIslandScreens final : public IslandScreens {
  public:
    [[nodiscard]] std::vector<IslandScreen> screens() const override;
    [[nodiscard]] std::optional<std::size_t> primaryScreen() const override;
    [[nodiscard]] QPointF pointer() const override;
};

}  // namespace vertavo
