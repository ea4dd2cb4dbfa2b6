// The reminder's desktop notification and the island, where the desktop's banners hang in the
// island's place: the banner waits until the island has left.
#include "app/island_clear_notifier.h"

#include <gtest/gtest.h>

#include "app/shell_fakes.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fakes.h"
#include "notch/notch_alert_controller.h"
#include "notch/screen_change_notifier.h"

namespace vertavo::testing {
namespace {

const NotificationRequest kReminder{"posture-reminder", "A little posture reset",
                                    "Sit comfortably upright or take a moment to stretch."};

// The fixture shares one scheduler between the test and the island, so no test sleeps: island time
// passes only when a test calls advance().
class IslandClearNotifierTest : public ::testing::Test {
  protected:
    FakeScheduler scheduler;
    FakeSurface surface;
    SilentAnnouncer announcer;
    FullMotion motion;
    ScreenChangeNotifier screens;
    FakeNotifier inner;
    // Declared last because it is built from the five members named here; members are destroyed in
    // reverse order, so the island also goes before they do.
    NotchAlertController island{scheduler, surface, announcer, motion, screens};
};

TEST_F(IslandClearNotifierTest, WaitsForTheIslandOnlyWhereBannersHangInItsPlace) {
    struct Case {
        const char* name;
        bool bannersInIslandPlace;
        bool islandShowing;
        bool postedAtOnce;
    };
    // Both flags in every combination: only the pair true, true holds the request, the other three
    // pass it on within post().
    const Case cases[] = {
        {"GNOME, island showing: held", true, true, false},
        {"GNOME, no island: at once", true, false, true},
        {"banners elsewhere, island showing: at once", false, true, true},
        {"banners elsewhere, no island: at once", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture, and with it the island and the list of posts, lives through all four cases,
        // so what the previous case posted must go before counting.
        inner.posted.clear();
        IslandClearNotifier notifier(inner, island, c.bannersInIslandPlace);
        if (c.islandShowing) {
            island.show(false, NotchAlertAppearance::system);
            ASSERT_TRUE(island.isShowing());
        }
        notifier.post(kReminder);
        EXPECT_EQ(inner.posted.size(), c.postedAtOnce ? 1U : 0U);
        EXPECT_EQ(notifier.holding(), !c.postedAtOnce);
        // However it went, the island's exit leaves exactly one notification behind.
        scheduler.advance(10);
        // Also the precondition of the next case: an island still up here would make "no island"
        // untrue. The count after it catches a held request that was never released as well as one
        // posted twice.
        ASSERT_FALSE(island.isShowing());
        ASSERT_EQ(inner.posted.size(), 1U);
        EXPECT_EQ(inner.posted.front(), kReminder);
        EXPECT_FALSE(notifier.holding());
    }
}

TEST_F(IslandClearNotifierTest, TheHeldBannerGoesOutWhenThePanelLeavesNotBefore) {
    IslandClearNotifier notifier(inner, island, true);
    island.show(false, NotchAlertAppearance::system);
    notifier.post(kReminder);
    // The island holds 4 s after its content appeared, then shrinks for 0.28 s.
    scheduler.advance(4.2);
    EXPECT_TRUE(inner.posted.empty());
    EXPECT_TRUE(island.isShowing());
    // 4.7 s in all since show(), past the 4 s hold plus the 0.28 s shrink (4.28 s), with 0.42 s to
    // spare for the content to appear.
    scheduler.advance(0.5);
    EXPECT_FALSE(island.isShowing());
    EXPECT_EQ(inner.posted.size(), 1U);

    // A morph keeps the island up, and the banner waits with it.
    island.show(false, NotchAlertAppearance::system);
    island.update(DetectionState::slouching);
    notifier.post(kReminder);
    scheduler.advance(1);
    island.update(DetectionState::good);  // "Nice reset" for another 2 s
    scheduler.advance(1.9);
    // Still the first round's banner, as the list is not cleared in between: 2.9 s after the
    // second post and 1.9 s into the 2 s message, nothing has been added.
    EXPECT_EQ(inner.posted.size(), 1U);
    // 2.4 s after the update, beyond 2 s plus the 0.28 s shrink.
    scheduler.advance(0.5);
    EXPECT_FALSE(island.isShowing());
    EXPECT_EQ(inner.posted.size(), 2U);
}

TEST_F(IslandClearNotifierTest, ANewerRequestReplacesTheHeldOneAndShutdownReleasesIt) {
    IslandClearNotifier notifier(inner, island, true);
    island.show(false, NotchAlertAppearance::system);
    // Same identifier as kReminder but other text, so comparing the whole request below tells
    // which of the two survived.
    notifier.post(NotificationRequest{"posture-reminder", "older", "body"});
    notifier.post(kReminder);
    // The scheduler is not advanced here: shutdown() itself has to release the request before it
    // returns.
    island.shutdown();
    ASSERT_EQ(inner.posted.size(), 1U);
    EXPECT_EQ(inner.posted.front(), kReminder);
    // Shutting down a hidden island posts nothing more.
    island.shutdown();
    EXPECT_EQ(inner.posted.size(), 1U);
}

TEST_F(IslandClearNotifierTest, AControllerThatGoesReleasesTheHeldRequest) {
    // On the heap, unlike the fixture's island, so that it can be destroyed while the notifier
    // that was given a reference to it lives on.
    auto controller =
        std::make_unique<NotchAlertController>(scheduler, surface, announcer, motion, screens);
    IslandClearNotifier notifier(inner, *controller, true);
    controller->show(false, NotchAlertAppearance::system);
    notifier.post(kReminder);
    controller.reset();
    EXPECT_EQ(inner.posted.size(), 1U);
    notifier.post(kReminder);  // no island any more: straight on
    EXPECT_EQ(inner.posted.size(), 2U);
}

TEST_F(IslandClearNotifierTest, PermissionCallsPassStraightOn) {
    IslandClearNotifier notifier(inner, island, true);
    // The same state that holds back a post in the tests above; the permission calls must get
    // through in spite of it.
    island.show(false, NotchAlertAppearance::system);
    inner.status = NotificationAuthorizationStatus::denied;
    std::optional<NotificationAuthorizationStatus> status;
    notifier.authorizationStatus([&](NotificationAuthorizationStatus s) { status = s; });
    // Checked without advancing the scheduler, so the callback must have run by now; an optional
    // still empty would fail, which a plain value could hide.
    EXPECT_EQ(status, NotificationAuthorizationStatus::denied);
    std::optional<bool> granted;
    notifier.requestAuthorization([&](bool g) { granted = g; });
    EXPECT_EQ(granted, false);
    EXPECT_EQ(inner.requests, 1);
}

}  // namespace
}  // namespace vertavo::testing
