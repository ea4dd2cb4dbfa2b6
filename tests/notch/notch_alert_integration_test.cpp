/*
 * Runs the controller with the real panel surface and the real announcer, while a fake scheduler
 * supplies the time and a fake supplies the screen. Each test shows the island, moves the clock
 * and looks at the panel widget itself. The controller is created last, after all it refers to, so
 * those objects outlive it.
 */
#include <gtest/gtest.h>

#include <QAccessibleEvent>
#include <QCoreApplication>
#include <memory>
#include <vector>

#include "fakes/fake_scheduler.h"
#include "notch/accessibility_announcer.h"
#include "notch/desktop_appearance.h"
#include "notch/desktop_compositing.h"
#include "notch/desktop_reduce_motion.h"
#include "notch/island_panel.h"
#include "notch/island_panel_surface.h"
#include "notch/notch_alert_controller.h"
#include "notch/screen_change_notifier.h"

namespace vertavo {
namespace {

// Offers a single screen that a test can take away through the present flag. The primary index
// points into the screens list, so both have to turn empty together.
class OneScreen final : public IslandScreens {
  public:
    std::vector<IslandScreen> screens() const override {
        if (!present) {
            return {};
        }
        IslandScreen screen;
        screen.frame = QRectF(0, 0, 1920, 1080);
        return {screen};
    }
    std::optional<std::size_t> primaryScreen() const override {
        return present ? std::optional<std::size_t>(0) : std::nullopt;
    }
    QPointF pointer() const override { return {100, 100}; }
    bool present = true;
};

// The controller over the real panel surface, with only time and screens faked.
TEST(NotchAlertIntegrationTest, ThePanelComesUpIsAnnouncedOnAndGoesAway) {
    testing::FakeScheduler scheduler;
    OneScreen screens;
    FixedDesktopAppearance desktop(ColorScheme::dark, false);
    DesktopReduceMotion motion(desktop);
    const FixedDesktopCompositing compositing;
    IslandPanelSurface surface(screens, desktop, compositing);
    std::vector<QObject*> alertTargets;
    // The panel is looked up at each announcement because it does not exist yet at this point; the
    // first successful show creates it. The second callback collects the target of each event for
    // the check below.
    AccessibilityAnnouncer announcer(
        [&] { return static_cast<QWidget*>(surface.panel()); },
        [&](QAccessibleEvent* event) { alertTargets.push_back(event->object()); });
    ScreenChangeNotifier screenChanges;
    NotchAlertController controller(scheduler, surface, announcer, motion, screenChanges);

    screens.present = false;
    controller.show(false, NotchAlertAppearance::black);
    EXPECT_FALSE(surface.exists()) << "no screen: nothing is created";

    screens.present = true;
    controller.show(false, NotchAlertAppearance::black);
    ASSERT_NE(surface.panel(), nullptr);
    IslandPanel* panel = surface.panel();
    EXPECT_TRUE(panel->isVisible());
    // The 368 wide panel is centred at the top of the 1920 wide screen: (1920 - 368) / 2 = 776.
    EXPECT_EQ(panel->geometry(), QRect(776, 0, 368, 120));
    scheduler.advance(0.09);
    // One announcement, aimed at the panel, has arrived by the time the content is in at 0.09.
    EXPECT_EQ(alertTargets, std::vector<QObject*>{panel});
    scheduler.advance(60);
    EXPECT_FALSE(panel->isVisible());

    controller.show(false, NotchAlertAppearance::white);
    EXPECT_EQ(surface.panel(), panel) << "reused across presentations";
    EXPECT_TRUE(panel->isVisible());
    controller.shutdown();
    EXPECT_FALSE(panel->isVisible());
}

// The view on the panel is bound to the controller's model: a controller that goes while the
// island is up must not leave the panel on screen over a model that no longer exists.
TEST(NotchAlertIntegrationTest, TheRealPanelLeavesWithTheController) {
    testing::FakeScheduler scheduler;
    OneScreen screens;
    FixedDesktopAppearance desktop(ColorScheme::dark, false);
    DesktopReduceMotion motion(desktop);
    const FixedDesktopCompositing compositing;
    IslandPanelSurface surface(screens, desktop, compositing);
    AccessibilityAnnouncer announcer([&] { return static_cast<QWidget*>(surface.panel()); },
                                     [](QAccessibleEvent*) {});
    ScreenChangeNotifier screenChanges;
    auto controller = std::make_unique<NotchAlertController>(scheduler, surface, announcer, motion,
                                                             screenChanges);
    controller->show(false, NotchAlertAppearance::black);
    // One second is past the content at 0.09 and well inside the 4 s hold, so the island is fully
    // up when the controller goes.
    scheduler.advance(1.0);
    ASSERT_TRUE(surface.panel()->isVisible());
    controller.reset();
    // The clock has not moved since the release, so the destructor itself must have hidden the
    // panel.
    EXPECT_FALSE(surface.panel()->isVisible());
    EXPECT_FALSE(surface.isVisible());
}

}  // namespace
}  // namespace vertavo
