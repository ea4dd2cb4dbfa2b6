/*
 * Drives the island's window through its surface and checks geometry, visibility and callbacks. A
 * presentation runs in a fixed order: chooseScreen() picks a screen, configurePanel() creates or
 * moves the panel, showContent() puts a view in it and shows it, and hide() takes it away. The
 * fakes hold plain fields that a test edits between those calls, so a pointer move or a second
 * screen needs no real hardware. The last test reads the screens Qt itself reports.
 */
#include "notch/island_panel.h"

#include "notch/desktop_appearance.h"
#include "notch/desktop_compositing.h"
#include "notch/island_alert_view.h"
#include "notch/island_model.h"
#include "notch/island_panel_surface.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vertavo {
namespace {

class FakeScreens final : public IslandScreens {
  public:
    std::vector<IslandScreen> screens() const override { return list; }
    std::optional<std::size_t> primaryScreen() const override { return primary; }
    QPointF pointer() const override { return cursor; }

    std::vector<IslandScreen> list;
    std::optional<std::size_t> primary;
    QPointF cursor;
};

// The two side areas leave a gap for the housing in the middle of the top edge: 848.5 - 663.5 =
// 185 wide, and 663.5 + 185 + 663.5 = 1512, the full width.
IslandScreen housingScreen() {
    IslandScreen s;
    s.frame = QRectF(0, 0, 1512, 982);
    s.topInset = 32;
    s.topLeftArea = QRectF(0, 0, 663.5, 32);
    s.topRightArea = QRectF(848.5, 0, 663.5, 32);
    return s;
}

// Leaves the inset, the side areas and the available area at their defaults; a test that needs a
// desktop panel at the top sets `available` itself.
IslandScreen plainScreen(QRectF frame) {
    IslandScreen s;
    s.frame = frame;
    return s;
}

TEST(IslandPanelTest, IsAFramelessTopmostToolWindowThatNeverTakesFocus) {
    const FixedDesktopCompositing compositing;
    IslandPanel panel(compositing);
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    // Qt destroys a widget with this attribute when it closes, but the surface keeps one panel and
    // shows it again.
    EXPECT_FALSE(panel.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
}

TEST(IslandPanelSurfaceTest, NoScreenChangesNothing) {
    FakeScreens screens;
    const FixedDesktopAppearance desktop;
    const FixedDesktopCompositing compositing;
    IslandPanelSurface surface(screens, desktop, compositing);
    EXPECT_FALSE(surface.chooseScreen());
    // Configuring after a failed choice must not create a panel, so a caller that ignores the
    // result still ends up without a window.
    surface.configurePanel();
    EXPECT_FALSE(surface.exists());
    EXPECT_FALSE(surface.isVisible());
    surface.hide();  // harmless without a panel
}

TEST(IslandPanelSurfaceTest, PlacesOneReusedPanelAtTheTopCentreOfThePointerScreen) {
    FakeScreens screens;
    screens.list = {housingScreen(), plainScreen(QRectF(1512, 0, 1920, 1080))};
    screens.list[1].available = QRectF(1512, 30, 1920, 1050);  // below a 30 px top panel
    screens.primary = 0;
    screens.cursor = QPointF(100, 100);
    const FixedDesktopAppearance desktop;
    const FixedDesktopCompositing compositing;
    IslandPanelSurface surface(screens, desktop, compositing);
    IslandModel model;
    int closes = 0;

    ASSERT_TRUE(surface.chooseScreen());
    surface.configurePanel();
    ASSERT_TRUE(surface.exists());
    IslandPanel* panel = surface.panel();
    // Centred on the frame: (1512 - 368) / 2 = 572. The top is the screen's own edge, so the panel
    // meets the housing.
    EXPECT_EQ(panel->geometry(), QRect(572, 0, 368, 140));
    EXPECT_FALSE(surface.isVisible());
    surface.showContent(model, [&] { ++closes; });
    EXPECT_TRUE(surface.isVisible());
    auto* first = qobject_cast<IslandAlertView*>(panel->contentView());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->layout().attached);
    EXPECT_EQ(first->geometry(), panel->rect());

    // The next presentation on the other screen reuses and moves the same panel.
    surface.hide();
    EXPECT_FALSE(surface.isVisible());
    screens.cursor = QPointF(2000, 500);
    ASSERT_TRUE(surface.chooseScreen());
    surface.configurePanel();
    EXPECT_EQ(surface.panel(), panel);
    // Centred within the second screen, (1920 - 368) / 2 = 776 from its left edge at 1512. The top
    // is 30, from the available area and not from the frame.
    EXPECT_EQ(panel->geometry(), QRect(1512 + 776, 30, 368, 120));
    surface.showContent(model, [&] { closes += 10; });
    // The replaced view is still alive here, waiting for its deferred deletion; that is why it can
    // be guarded now and why comparing the two addresses above means something.
    QPointer<QWidget> old = first;
    auto* second = qobject_cast<IslandAlertView*>(panel->contentView());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->layout().attached);
    // No event loop runs in this test, so deferred deletions have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());  // the earlier view is gone

    // The close button of the new view calls the new close action.
    model.setExpanded(true);
    model.setContentVisible(true);
    QTest::mouseClick(second->closeButton(), Qt::LeftButton);
    // The first action adds 1 and the second adds 10, so exactly 10 means the new action ran once
    // and the old one not at all.
    EXPECT_EQ(closes, 10);
}

// Where the desktop places the window for us, it hears of every showing with the window's place
// before the first frame, and of every hiding before the window goes.
class RecordingPlacement final : public IslandWindowPlacement {
  public:
    // The visibility suffix records the window's state at the moment of the call, which makes the
    // order of telling and showing or hiding part of the compared text.
    void shown(QWindow& window, QPoint topLeft) override {
        events.push_back("shown " + std::to_string(topLeft.x()) + "," +
                         std::to_string(topLeft.y()) + (window.isVisible() ? " visible" : ""));
    }
    void hiding(QWindow& window) override {
        events.push_back(std::string("hiding") + (window.isVisible() ? " visible" : ""));
    }
    std::vector<std::string> events;
};

TEST(IslandPanelSurfaceTest, TellsThePlacementOfEveryShowingAndHiding) {
    FakeScreens screens;
    screens.list = {plainScreen(QRectF(0, 0, 1280, 800))};
    screens.list[0].available = QRectF(0, 32, 1280, 768);
    screens.primary = 0;
    const FixedDesktopAppearance desktop;
    const FixedDesktopCompositing compositing;
    RecordingPlacement placement;
    // The surface gets only a pointer, so the placement is declared first and outlives it.
    IslandPanelSurface surface(screens, desktop, compositing, &placement);
    IslandModel model;

    surface.hide();  // nothing shown yet: nothing to tell
    ASSERT_TRUE(surface.chooseScreen());
    surface.configurePanel();
    EXPECT_TRUE(placement.events.empty());
    surface.showContent(model, [] {});
    surface.showContent(model, [] {});  // shown again while visible: placed again
    surface.hide();
    surface.hide();  // already hidden
    // Five calls to show or hide leave three events, since the first and last hide() find nothing
    // visible. The place is (1280 - 368) / 2 = 456 across and 32 down, the top of the available
    // area.
    EXPECT_EQ(placement.events,
              (std::vector<std::string>{"shown 456,32 visible", "shown 456,32 visible",
                                        "hiding visible"}));
}

TEST(QtIslandScreensTest, ReportsQtScreensWithoutAHousing) {
    const QtIslandScreens screens;
    const std::vector<IslandScreen> list = screens.screens();
    ASSERT_FALSE(list.empty());
    ASSERT_TRUE(screens.primaryScreen().has_value());
    // The primary screen is given as an index into the list, not as a screen.
    const IslandScreen& primary = list[*screens.primaryScreen()];
    EXPECT_EQ(primary.screen, QGuiApplication::primaryScreen());
    EXPECT_EQ(primary.frame, QRectF(QGuiApplication::primaryScreen()->geometry()));
    EXPECT_EQ(primary.available, QRectF(QGuiApplication::primaryScreen()->availableGeometry()));
    for (const IslandScreen& screen : list) {
        EXPECT_EQ(screen.topInset, 0);
        EXPECT_FALSE(screen.topLeftArea || screen.topRightArea);
        EXPECT_FALSE(islandLayout(screen).attached);
    }
}

}  // namespace
}  // namespace vertavo
