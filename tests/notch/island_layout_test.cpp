/*
 * Checks the pure geometry of the island without any window: the layout derived from a screen, the
 * panel's frame and whole-pixel position, and the choice of screen. Screens are plain values built
 * by small helpers, and a fake provider supplies the list, the primary index and the pointer. The
 * placement test runs the whole chain, from choosing a screen through its layout and placement
 * frame to the final panel rectangle; the others check one stage each.
 */
#include "notch/island_layout.h"

#include <gtest/gtest.h>

#include <utility>

namespace vertavo {
namespace {

// Returns fixed answers and counts pointer reads. The counter is mutable because pointer() is
// const in the interface.
class FakeScreens final : public IslandScreens {
  public:
    FakeScreens(std::vector<IslandScreen> screens, std::optional<std::size_t> primary,
                QPointF pointer)
        : screens_(std::move(screens)), primary_(primary), pointer_(pointer) {}
    std::vector<IslandScreen> screens() const override { return screens_; }
    std::optional<std::size_t> primaryScreen() const override { return primary_; }
    QPointF pointer() const override {
        ++pointerReads;
        return pointer_;
    }
    mutable int pointerReads = 0;

  private:
    std::vector<IslandScreen> screens_;
    std::optional<std::size_t> primary_;
    QPointF pointer_;
};

// Builds a screen whose two free areas lie beside the housing, in the top corners and as high as
// the inset. The housing is what they leave over: 1512 − 663.5 − 663.5 = 185. An omitted area
// stays unset, which differs from an area of width 0.
IslandScreen screen(QRectF frame, double topInset = 0, std::optional<double> leftArea = {},
                    std::optional<double> rightArea = {}) {
    IslandScreen s;
    s.frame = frame;
    s.topInset = topInset;
    if (leftArea) {
        s.topLeftArea = QRectF(frame.left(), frame.top(), *leftArea, topInset);
    }
    if (rightArea) {
        s.topRightArea = QRectF(frame.right() - *rightArea, frame.top(), *rightArea, topInset);
    }
    return s;
}

// The expected layout lists grown width, collapsed width, cutout height, gap and attached, in that
// order.
struct LayoutCase {
    const char* name;
    IslandScreen screen;
    IslandLayout expected;
    QSizeF panel;
};

TEST(IslandLayoutTest, GeometryFollowsTheHousing) {
    // The panel is always 40 wider than the grown card, and its height is cutout + gap + 108: 140,
    // 120 or 132 here. A housing of 100 is raised to 120, and 180 is used when either area is
    // missing. A housing of 300 widens the card to 400, while a 300 px screen narrows it to 300 −
    // 32 = 268. Without an inset the areas do not count.
    const std::vector<LayoutCase> cases = {
        {"built-in display with a housing",
         screen({0, 0, 1512, 982}, 32, 663.5, 663.5),
         {328, 185, 32, 0, true},
         {368, 140}},
        {"external display without a housing",
         screen({0, 0, 1920, 1080}),
         {328, 150, 0, 12, false},
         {368, 120}},
        {"inset but no areas reported",
         screen({0, 0, 1512, 982}, 32),
         {328, 180, 32, 0, true},
         {368, 140}},
        {"only one area reported",
         screen({0, 0, 1512, 982}, 32, 600),
         {328, 180, 32, 0, true},
         {368, 140}},
        {"very wide housing",
         screen({0, 0, 1512, 982}, 32, 606, 606),
         {400, 300, 32, 0, true},
         {440, 140}},
        {"narrow screen without a housing",
         screen({0, 0, 300, 600}),
         {268, 150, 0, 12, false},
         {308, 120}},
        {"housing narrower than 120",
         screen({0, 0, 1512, 982}, 24, 700, 712),
         {328, 120, 24, 0, true},
         {368, 132}},
        {"areas without an inset are ignored",
         screen({0, 0, 1512, 982}, 0, 400, 400),
         {328, 150, 0, 12, false},
         {368, 120}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IslandLayout layout = islandLayout(c.screen);
        EXPECT_EQ(layout, c.expected);
        // This frame is in fractional coordinates, so its centre must match the screen's exactly;
        // rounding to whole pixels is left to islandPanelGeometry.
        const QRectF frame = islandPanelFrame(layout, c.screen.frame);
        EXPECT_EQ(frame.size(), c.panel);
        EXPECT_DOUBLE_EQ(frame.top(), c.screen.frame.top());
        EXPECT_DOUBLE_EQ(frame.center().x(), c.screen.frame.center().x());
    }
}

TEST(IslandLayoutTest, PanelGeometryIsCentredOnWholePixelsOfItsScreen) {
    const IslandLayout floating = islandLayout(screen({0, 0, 1920, 1080}));
    // The left edge is (1920 − 368) / 2 = 776. On the second screen the same sum is added to that
    // screen's own origin: 1920 + (1280 − 368) / 2 = 2376.
    EXPECT_EQ(islandPanelGeometry(floating, {0, 0, 1920, 1080}), QRect(776, 0, 368, 120));
    // A second screen right of the first, with its top lower than the first's.
    EXPECT_EQ(islandPanelGeometry(floating, {1920, 200, 1280, 1024}), QRect(2376, 200, 368, 120));
    // An odd width rounds the same way every time.
    EXPECT_EQ(islandPanelGeometry(floating, {0, 0, 1365, 768}).left(), 499);
}

// Works on its own copy, so the screen passed in keeps its available area as it was.
IslandScreen withAvailable(IslandScreen s, QRectF available) {
    s.available = available;
    return s;
}

// Where the panel goes on a desktop: the pointer's screen, centred on it, its top on the top
// edge of that screen's available area, so the island's 12 px gap starts below a top panel.
TEST(IslandPlacementTest, HangsBelowTheTopPanelOfThePointerScreen) {
    const QRectF laptop(0, 0, 1280, 800);
    const QRectF external(1280, 0, 1920, 1080);
    struct Case {
        const char* name;
        std::vector<IslandScreen> screens;
        QPointF pointer;
        QRect panel;
    };
    // On the laptop the panel starts at (1280 − 368) / 2 = 456. With the left dock, centring in
    // the available area would give 488, so 456 shows that only the top edge comes from that area.
    // The housing case ignores even the top edge: its area starts at 37 but the panel stays at 0.
    const std::vector<Case> cases = {
        {"no panel: the screen's top edge",
         {withAvailable(screen(laptop), laptop)},
         {5, 5},
         {456, 0, 368, 120}},
        {"available area unknown: the screen's top edge",
         {screen(laptop)},
         {5, 5},
         {456, 0, 368, 120}},
        {"a 32 px top panel",
         {withAvailable(screen(laptop), {0, 32, 1280, 768})},
         {5, 5},
         {456, 32, 368, 120}},
        {"a bottom panel changes nothing",
         {withAvailable(screen(laptop), {0, 0, 1280, 760})},
         {5, 5},
         {456, 0, 368, 120}},
        {"a left dock keeps the screen's centre",
         {withAvailable(screen(laptop), {64, 32, 1216, 768})},
         {5, 5},
         {456, 32, 368, 120}},
        {"pointer on the second screen, which has its own top panel",
         {withAvailable(screen(laptop), {0, 32, 1280, 768}),
          withAvailable(screen(external), {1280, 27, 1920, 1053})},
         {2000, 500},
         {1280 + 776, 27, 368, 120}},
        {"an available area of another screen is not this screen's",
         {withAvailable(screen(laptop), {1280, 40, 1920, 1040})},
         {5, 5},
         {456, 0, 368, 120}},
        {"a housing keeps the attached island on the top edge",
         {withAvailable(screen({0, 0, 1512, 982}, 32, 663.5, 663.5), {0, 37, 1512, 945})},
         {5, 5},
         {572, 0, 368, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeScreens screens(c.screens, 0, c.pointer);
        const auto chosen = chooseIslandScreen(screens);
        ASSERT_TRUE(chosen.has_value());
        const IslandLayout layout = islandLayout(*chosen);
        // The placement frame needs the layout as well as the screen, because an attached island
        // uses the screen's own top edge and a floating one the available area's.
        EXPECT_EQ(islandPanelGeometry(layout, islandPlacementFrame(*chosen, layout)), c.panel);
    }
}

TEST(IslandScreenChoiceTest, PicksThePointerScreenThenPrimaryThenFirst) {
    const IslandScreen left = screen({0, 0, 1920, 1080});
    const IslandScreen right = screen({1920, 0, 1512, 982}, 32, 663.5, 663.5);
    struct Case {
        const char* name;
        std::optional<std::size_t> primary;
        QPointF pointer;
        std::optional<double> chosenLeft;
    };
    // Screens include their left and top edges but not the right and bottom ones, so neighbours
    // never share a point. QRectF::contains() counts all edges as inside and would give x = 1920
    // to the left screen too. The last screen ends at 1920 + 1512 = 3432, which is therefore
    // outside. An index of 7 is treated like no primary.
    const std::vector<Case> cases = {
        {"pointer on the second screen wins over the primary", 0, {2000, 10}, 1920},
        {"pointer on the primary", 1, {5, 5}, 0},
        {"top-left corner belongs to the screen", 0, {1920, 0}, 1920},
        {"right edge belongs to the neighbour", 1, {1919.5, 500}, 0},
        {"right edge of the last screen is outside: primary", 0, {3432, 10}, 0},
        {"bottom edge is outside: primary", 1, {100, 1080}, 1920},
        {"pointer nowhere, no primary: first", std::nullopt, {-5, -5}, 0},
        {"primary index out of range: first", 7, {-5, -5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeScreens screens({left, right}, c.primary, c.pointer);
        const auto chosen = chooseIslandScreen(screens);
        ASSERT_TRUE(chosen.has_value());
        // The left edge, 0 or 1920, is enough to tell the two screens apart. Each case sets
        // chosenLeft, so it can be dereferenced.
        EXPECT_EQ(chosen->frame.left(), *c.chosenLeft);
    }
}

TEST(IslandScreenChoiceTest, NoScreenGivesNothing) {
    // With an empty list there is not even a first screen to fall back on, so callers must handle
    // an empty result.
    const FakeScreens screens({}, std::nullopt, {0, 0});
    EXPECT_FALSE(chooseIslandScreen(screens).has_value());
}

TEST(IslandScreenChoiceTest, ReadsThePointerAfreshForEveryScreen) {
    // The pointer is on neither screen, so the search has to test both, and a count of 2 means one
    // read for each.
    const FakeScreens screens({screen({0, 0, 10, 10}), screen({10, 0, 10, 10})}, 0, {-1, -1});
    (void)chooseIslandScreen(screens);
    EXPECT_EQ(screens.pointerReads, 2);
}

}  // namespace
}  // namespace vertavo
