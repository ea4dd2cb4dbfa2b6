// The application around the real monitor on its fakes: tray icon, popover and windows (on the
// offscreen platform), the routing to a real notch controller on a fake panel, and the end.
#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/app_palette.h"
#include "app/calibration_loader.h"
#include "app/onboarding_view.h"
#include "app/popover_window.h"
#include "app/shell_fakes.h"
#include "app/tray_symbol.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"
#include "notch/desktop_appearance.h"
#include "notch/notch_alert_controller.h"
#include "notch/screen_change_notifier.h"

namespace vertavo {
namespace {

using namespace vertavo::testing;

// Renders the icon at 22 pixels and returns the image, because QIcon has no equality operator. Two
// icons count as the same when their rendered pixels match.
QImage picture(const QIcon& icon) {
    return icon.pixmap(22).toImage();
}

// Owns the fakes and the two real objects under test. A test arranges its situation first, through
// running(), seed(), `tray.present` or `desktop`, and then calls launch(), which hands these to
// the delegate as they stand at that moment.
class AppDelegateTest : public MonitorTest {
  protected:
    void TearDown() override {
        // The delegate was given references to the controller and the monitor, so it goes first,
        // then the controller, and the base fixture's own teardown comes last.
        delegate.reset();
        controller.reset();
        MonitorTest::TearDown();
    }

    AppDelegate& launch() {
        // A monitor the test has already prepared is kept, so its state and settings carry over
        // into the launch. A new one is made only when there is none.
        if (!monitor) {
            make();
        }
        controller = std::make_unique<NotchAlertController>(scheduler, surface, announcer, motion,
                                                            screenChanges);
        // The exit callback only counts, so the ways out can be tested without ending the test
        // process. `desktop` is null unless the test set it before this point.
        delegate = std::make_unique<AppDelegate>(AppDelegate::Parts{
            *monitor, *controller, tray, scheduler, nullptr, [this] { ++exits; }, desktop});
        delegate->launch();
        // Lets the refreshes queued by the launch run now, so that counts a test takes afterwards
        // measure its own changes and not the launch's.
        flush();
        return *delegate;
    }

    // The user has been away long enough for the idle pause.
    void goAway() {
        // The idle time and the clock move by the same 400 seconds, so both tell the monitor the
        // same story when it ticks.
        idle.idle = 400;
        clock.advance(400);
        monitor->tick();
        flush();
        // A fatal assertion in a helper returns from the helper only; the calling test goes on,
        // with the failure recorded.
        ASSERT_EQ(monitor->pauseReasons().count(pause_reason::away), 1u);
    }

    // Usable only once a tray icon exists, so after launch() with a tray present. ASSERT_* needs a
    // function returning void, which is why the check here is an EXPECT.
    [[nodiscard]] FakeTrayIcon& icon() const {
        EXPECT_NE(tray.icon, nullptr);
        return *tray.icon;
    }

    FakeScheduler scheduler;
    FakeSurface surface;
    SilentAnnouncer announcer;
    FullMotion motion;
    ScreenChangeNotifier screenChanges;
    FakeTrayHost tray;
    int exits = 0;
    // Read once, by launch(). What it points to must outlive the delegate, so a test that points
    // it at a local resets the delegate before returning.
    const DesktopAppearance* desktop = nullptr;
    // These two are declared after the fakes they use: members are destroyed in reverse order, so
    // the fakes outlive them. For the same reason the delegate follows the controller.
    std::unique_ptr<NotchAlertController> controller;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, TheIconAndTooltipFollowTheMonitor) {
    running();
    launch();
    struct Step {
        const char* situation;
        std::function<void()> act;
        std::string_view symbol;
    };
    // The steps run in order on one monitor, and each starts from the state the previous one left.
    // Reordering them changes what they test: the resume step, for instance, needs the pause
    // before it.
    const Step steps[] = {
        {"running, upright", [] {}, "figure.stand"},
        {"running, slouching",
         [this] {
             // One upright reading followed by two low ones brings the monitor to slouching. The
             // assertion confirms it, since the icon comparison after this step means nothing in
             // another state.
             sample(1.0);
             sample(0.5);
             sample(0.5);
             ASSERT_EQ(monitor->state(), DetectionState::slouching);
         },
         "figure.seated.side"},
        {"paused by the user", [this] { monitor->toggleManualPause(); }, "pause.circle"},
        {"running again, posture not known yet",
         [this] {
             // The monitor was slouching before the pause. The old posture must not come back with
             // the resume, so the standing figure is expected before any new reading arrives.
             monitor->resumeFromPause();
             reportStarted();
             ASSERT_NE(monitor->state(), DetectionState::slouching);
         },
         "figure.stand"},
        {"switched off", [this] { monitor->stop(); }, "pause.circle"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.situation);
        step.act();
        flush();
        // Both pictures go through the same rendering, so the comparison does not depend on how
        // the symbol is drawn. Likewise the tooltip is compared with the monitor's current title
        // and not with fixed wording.
        EXPECT_EQ(picture(icon().icon), picture(trayIcon(step.symbol)));
        EXPECT_EQ(icon().toolTip, QStringLiteral("Vertavo · ") + monitor->statusTitle());
    }
    EXPECT_TRUE(icon().shown);
}

TEST_F(AppDelegateTest, TheSymbolRule) {
    // Not running wins over the posture: the pause symbol is expected whatever the state. While
    // running, slouching alone changes the figure, and the other five states share the standing
    // one.
    for (const DetectionState state :
         {DetectionState::needsCalibration, DetectionState::calibrating, DetectionState::good,
          DetectionState::noPerson, DetectionState::calibrationFailed}) {
        EXPECT_EQ(traySymbol(true, state), "figure.stand");
        EXPECT_EQ(traySymbol(false, state), "pause.circle");
    }
    EXPECT_EQ(traySymbol(true, DetectionState::slouching), "figure.seated.side");
    EXPECT_EQ(traySymbol(false, DetectionState::slouching), "pause.circle");
    // Light and dark panels: the glyph's colour stands out from white and from near-black.
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB transfer curve, which is linear near black and a power curve above it,
        // because luminance has to be summed from linear light.
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a);
        const double lb = luminance(b);
        // The WCAG contrast ratio, with the lighter colour on top so the order of arguments does
        // not matter. It runs from 1 for equal luminance to 1.05 / 0.05 = 21 for white on black.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // Together the two limits leave a narrow band for the tint. Against white its luminance may be
    // at most 1.05 / 3.5 - 0.05 = 0.25; against the near-black, whose luminance is about 0.007, it
    // must be at least 0.057 * 3.5 - 0.05, or about 0.15. A lighter or darker tint fails one of
    // them.
    EXPECT_GE(contrast(trayTint(), Qt::white), 3.5);
    EXPECT_GE(contrast(trayTint(), QColor(20, 20, 24)), 3.5);
    const QImage image = picture(trayIcon("figure.stand"));
    int glyph = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully opaque pixels are compared. Those on the glyph's smoothed edges are
            // partly transparent, and their stored colour can be off by rounding.
            if (c.alpha() == 255) {
                ++glyph;
                EXPECT_EQ(c.rgb(), trayTint().rgb());
            }
        }
    }
    // Without this count an empty picture would pass, as the loop would have found nothing to
    // compare.
    EXPECT_GT(glyph, 10) << "the glyph is drawn";
}

// Both subscriptions run on a later turn, once however many announcements came before.
TEST_F(AppDelegateTest, RefreshesWaitForTheNextTurnAndCoalesce) {
    running();
    launch();
    // The island has to be showing before the pause, so that the second subscription has something
    // visible to change.
    controller->show(false, NotchAlertAppearance::black);
    const int sets = icon().iconSets;
    const QString runningTip = icon().toolTip;
    monitor->toggleManualPause();  // several announcements
    EXPECT_EQ(icon().iconSets, sets) << "nothing before the event loop turns";
    EXPECT_EQ(icon().toolTip, runningTip);
    EXPECT_NE(controller->model().feedback(), IslandFeedback::paused);
    // Stands for the later turn. The single delivery must cover all the announcements of the
    // pause: the icon is set once more, not once for each announcement.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(icon().iconSets, sets + 1);
    EXPECT_EQ(icon().toolTip, QStringLiteral("Vertavo · ") + monitor->statusTitle());
    EXPECT_NE(icon().toolTip, runningTip);
    EXPECT_EQ(controller->model().feedback(), IslandFeedback::paused);
    // A second turn with no news must set nothing, which shows that no refresh was left in the
    // queue.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(icon().iconSets, sets + 1);
}

// The monitor announces every reading; a tray host is told of a new picture or tooltip only
// when it differs (each one is a round trip on the bus and a redraw of the panel).
TEST_F(AppDelegateTest, TheTrayHearsOnlyOfChanges) {
    running();
    launch();
    reportStarted();
    sample(1.0);
    flush();
    ASSERT_EQ(monitor->state(), DetectionState::good);
    const int icons = icon().iconSets;
    const int tips = icon().toolTipSets;
    // Flushes after each reading, so that merging several announcements into one refresh cannot
    // hide a repeated picture or tooltip.
    for (int i = 0; i < 5; ++i) {
        sample(1.0);
        flush();
    }
    EXPECT_EQ(icon().iconSets, icons);
    EXPECT_EQ(icon().toolTipSets, tips);

    sample(0.5);
    sample(0.5);
    flush();
    ASSERT_EQ(monitor->state(), DetectionState::slouching);
    EXPECT_EQ(icon().iconSets, icons + 1);
    EXPECT_EQ(icon().toolTipSets, tips + 1);
    EXPECT_EQ(icon().toolTip, QStringLiteral("Vertavo · ") + monitor->statusTitle());
    EXPECT_EQ(picture(icon().icon), picture(trayIcon("figure.seated.side")));
}

// One row of the routing table: `arrange` changes the monitor while the island is already showing,
// and `routed` says which of the two outcomes must follow.
struct RoutingCase {
    const char* name;
    std::function<void(PostureMonitor&)> arrange;
    bool routed;  // update(posture) rather than dismissDetectionAlert()
};

class AlertRoutingTest : public AppDelegateTest,
                         public ::testing::WithParamInterface<RoutingCase> {};

// The posture reaches the island only while monitoring runs unpaused with reminders and notch
// alerts on; otherwise a showing island turns into "Monitoring paused".
TEST_P(AlertRoutingTest, PostureOrDismissal) {
    running();
    launch();
    controller->show(false, NotchAlertAppearance::black);
    scheduler.advance(0.5);
    ASSERT_TRUE(surface.visible);
    GetParam().arrange(*monitor);
    // The same upright reading follows whatever was arranged, so the arrangement alone decides the
    // result. With everything on, `good` arrives as the controller's last posture; otherwise the
    // island must show the paused feedback.
    sample(1.0);
    flush();
    if (GetParam().routed) {
        EXPECT_EQ(controller->lastPosture(), DetectionState::good);
        EXPECT_NE(controller->model().feedback(), IslandFeedback::paused);
    } else {
        EXPECT_EQ(controller->model().feedback(), IslandFeedback::paused);
    }
}

// Takes a pointer to member so that one helper serves both switches. The settings are copied,
// changed and handed back as a whole, which leaves the other fields as they were.
void turnOff(PostureMonitor& m, bool PostureSettings::*flag) {
    PostureSettings s = m.settings();
    s.*flag = false;
    m.setSettings(s);
}

// The last argument turns each row's name into part of the test's name. GoogleTest accepts only
// letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Situations, AlertRoutingTest,
    ::testing::Values(
        RoutingCase{"RunningAllOn", [](PostureMonitor&) {}, true},
        RoutingCase{"Paused", [](PostureMonitor& m) { m.toggleManualPause(); }, false},
        RoutingCase{"RemindersOff",
                    [](PostureMonitor& m) { turnOff(m, &PostureSettings::notificationsEnabled); },
                    false},
        RoutingCase{"NotchAlertsOff",
                    [](PostureMonitor& m) { turnOff(m, &PostureSettings::notchAlertsEnabled); },
                    false},
        RoutingCase{"MonitoringOff", [](PostureMonitor& m) { m.stop(); }, false}),
    [](const ::testing::TestParamInfo<RoutingCase>& info) { return info.param.name; });

TEST_F(AppDelegateTest, RemindersAndPreviewsShowTheIslandInTheChosenAppearance) {
    running();
    PostureSettings s = monitor->settings();
    s.notchAlertAppearance = NotchAlertAppearance::white;
    monitor->setSettings(s);
    launch();
    sample(1.0);
    sample(0.5);
    sample(0.5);
    // The three readings above must have raised exactly one nudge; it is this reminder, not a
    // direct call to the controller, that shows the island.
    ASSERT_EQ(monitor->today().nudges, 1);
    EXPECT_TRUE(surface.visible);
    EXPECT_FALSE(controller->model().preview);
    EXPECT_EQ(controller->model().appearance(), NotchAlertAppearance::white);

    // The preview is asked for while the reminder's island is up, so the flag has to change from
    // false to true on a controller already in use.
    monitor->previewNotchAlert();
    EXPECT_TRUE(controller->model().preview);
}

// The desktop's reduce-motion setting reaches the welcome window's loader, which then stands still.
TEST_F(AppDelegateTest, TheWelcomeWindowFollowsTheDesktopsReduceMotion) {
    const FixedDesktopAppearance still(ColorScheme::light, /*reduceMotion=*/true);
    desktop = &still;
    AppDelegate& app = launch();
    ASSERT_NE(app.welcomeWindow(), nullptr);
    auto* view = app.welcomeWindow()->findChild<OnboardingView*>();
    ASSERT_NE(view, nullptr);
    // Shown first, so that standing still cannot be put down to the loader being hidden.
    view->calibrationLoader()->show();
    EXPECT_FALSE(view->calibrationLoader()->inMotion());
    // `still` is a local and is gone before TearDown() runs, so the delegate that was given its
    // address must end here.
    delegate.reset();
}

TEST_F(AppDelegateTest, FirstLaunchOpensTheWelcomeWindowAndRestoresNothing) {
    AppDelegate& app = launch();
    ASSERT_NE(app.welcomeWindow(), nullptr);
    QWidget& window = *app.welcomeWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Welcome to Vertavo"));
    // As tall as the tallest step, within the screen (with room for a title bar).
    auto* view = window.findChild<OnboardingView*>();
    ASSERT_NE(view, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int tallest = view->tallestHeight();
    EXPECT_GT(tallest, 560);
    // The 40 pixels are the room kept for the title bar. On an available height of 800, a step 900
    // tall gives a window of 760, while one 700 tall keeps its 700.
    EXPECT_EQ(window.size(), QSize(520, std::min(tallest, area.height() - 40)));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    EXPECT_EQ(window.pos(), QPoint(area.x() + (area.width() - window.width()) / 2,
                                   area.y() + (area.height() - window.height()) / 2))
        << "centred";
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(camera.last(FakeCameraControl::Call::start));
    // The program lives on in the tray, so closing its last window must not end it, as Qt would do
    // by default.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST_F(AppDelegateTest, ALaterLaunchRestoresMonitoringAndOpensNoWindow) {
    LocalData data = calibratedData();
    // Stored before launch(), because restoring belongs to the launch itself. It shows as a start
    // call on the fake camera, with no command from the test.
    data.monitoringEnabled = true;
    seed(data);
    AppDelegate& app = launch();
    ASSERT_TRUE(camera.last(FakeCameraControl::Call::start));
    EXPECT_EQ(app.welcomeWindow(), nullptr);
    EXPECT_EQ(app.popover(), nullptr) << "built when first shown";
}

TEST_F(AppDelegateTest, ReopenBeforeAndAfterTheWelcomeFlow) {
    AppDelegate& app = launch();
    // Closing only hides the window: the accessor is used again right after reopen(), so the
    // object has to survive.
    app.welcomeWindow()->close();
    app.reopen();
    EXPECT_TRUE(app.welcomeWindow()->isVisible());
    EXPECT_EQ(app.popover(), nullptr);

    // This is what switches the target of reopen(): the welcome window before the flow is
    // finished, the popover after it.
    monitor->finishOnboarding();
    app.welcomeWindow()->close();
    app.reopen();
    EXPECT_TRUE(app.popover()->isVisible());
    app.reopen();
    EXPECT_TRUE(app.popover()->isVisible()) << "reopen never toggles";
    EXPECT_FALSE(app.welcomeWindow()->isVisible());
}

// Reopening records no activity of its own; only the popover's content does, when it is shown.
TEST_F(AppDelegateTest, ReopenRecordsNoInteraction) {
    running();
    AppDelegate& app = launch();
    app.reopen();
    ASSERT_TRUE(app.popover()->isVisible());
    // The away pause is set up only after the popover has been shown, since that first showing may
    // count as activity and would end the pause.
    goAway();
    app.reopen();  // already open: nothing is shown anew
    flush();
    EXPECT_EQ(monitor->pauseReasons().count(pause_reason::away), 1u);
}

TEST_F(AppDelegateTest, TwoClicksOpenThenCloseThePopoverAndBothCountAsActivity) {
    running();
    AppDelegate& app = launch();
    goAway();
    // The popover's expected place follows from this rectangle. The icon's centre is 300 + 24 / 2
    // = 312, and half of the 320 wide popover to its left gives x = 152. The icon ends at y = 24,
    // and a gap of 4 gives 28.
    icon().place = QRect(300, 0, 24, 24);
    icon().onTrigger();
    EXPECT_TRUE(app.popover()->isVisible());
    EXPECT_EQ(app.popover()->windowType(), Qt::Popup);
    ASSERT_EQ(app.popover()->width(), 320);
    EXPECT_EQ(app.popover()->pos(), QPoint(152, 28)) << "centred under the icon";
    EXPECT_TRUE(monitor->pauseReasons().empty());
    // The first click ended the pause, so a new one is needed to show that the closing click
    // counts too.
    goAway();
    icon().onTrigger();
    EXPECT_FALSE(app.popover()->isVisible());
    EXPECT_TRUE(monitor->pauseReasons().empty());
}

TEST_F(AppDelegateTest, OpenWindowsFollowTheDesktopsSchemeLive) {
    FixedDesktopAppearance scheme(ColorScheme::light);
    // Carries the scheme to the open windows. `desktop` stays null in this test, so the delegate
    // itself is not told of the scheme.
    const PaletteFollower follower(scheme);
    AppDelegate& app = launch();
    app.showSettings();
    flush();
    // Plain window background beside the content in each.
    const auto lightness = [](QWidget* window, QPoint spot) {
        // The palette change may still be waiting in the event queue; it has to be delivered
        // before the window is drawn into the image.
        QCoreApplication::sendPostedEvents();
        return window->grab().toImage().pixelColor(spot).lightnessF();
    };
    QWidget* welcome = app.welcomeWindow();
    QWidget* settings = app.settingsWindow();
    ASSERT_NE(welcome, nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_GT(lightness(welcome, {8, 8}), 0.5);
    EXPECT_GT(lightness(settings, {8, 200}), 0.5);
    // The windows stay open across both switches. Going back to light shows that they follow in
    // either direction.
    scheme.set(ColorScheme::dark, false);
    EXPECT_LT(lightness(welcome, {8, 8}), 0.5);
    EXPECT_LT(lightness(settings, {8, 200}), 0.5);
    scheme.set(ColorScheme::light, false);
    EXPECT_GT(lightness(welcome, {8, 8}), 0.5);
    EXPECT_GT(lightness(settings, {8, 200}), 0.5);
}

TEST_F(AppDelegateTest, TheSettingsWindowIsMadeOnceAndBroughtBack) {
    AppDelegate& app = launch();
    app.showSettings();
    QWidget* window = app.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vertavo Settings"));
    EXPECT_EQ(window->size(), QSize(620, 630));
    // Centred on the screen, as the welcome window is, never left at the top-left corner.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The lower bound matters on a small screen: with 600 pixels of height, (600 - 630) / 2 = -15
    // would put the title bar above the area, so the window starts at its top edge.
    EXPECT_EQ(window->pos(), QPoint(std::max(area.x(), area.x() + (area.width() - 620) / 2),
                                    std::max(area.y(), area.y() + (area.height() - 630) / 2)));
    window->close();
    // Comes in by the command route instead of showSettings(), and must find the same window
    // object.
    app.handle(InstanceCommand::settings);
    EXPECT_EQ(app.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppDelegateTest, QuitEndsTheNotchAlertFirstThenTheMonitorAndSaves) {
    running();
    AppDelegate& app = launch();
    sample(1.0);
    sample(1.0);
    sample(1.0);
    const double good = goodSecondsToday();
    ASSERT_GT(good, 0);
    // Proves that the stored file lags behind the monitor, with a file without days counting as 0.
    // Otherwise the comparison after quit() would pass without quit() saving anything.
    ASSERT_LT(stored().days.empty() ? 0.0 : stored().days.back().goodSeconds, good)
        << "not saved yet (the save is throttled)";
    controller->show(false, NotchAlertAppearance::black);
    ASSERT_TRUE(surface.visible);
    std::optional<std::size_t> cameraCallsAtHide;
    // Notes how many camera calls there were when the island went away. More calls after quit(),
    // the last being a stop, prove the order: island first, camera second.
    surface.onHide = [&] { cameraCallsAtHide = camera.calls.size(); };

    app.quit();
    EXPECT_FALSE(surface.visible);
    ASSERT_TRUE(cameraCallsAtHide.has_value());
    ASSERT_GT(camera.calls.size(), *cameraCallsAtHide) << "the camera stops after the island";
    EXPECT_EQ(camera.calls.back().kind, FakeCameraControl::Call::stop);
    ASSERT_FALSE(stored().days.empty());
    EXPECT_DOUBLE_EQ(stored().days.back().goodSeconds, good);
    EXPECT_EQ(exits, 1);

    app.terminate();  // a second way out (the signal after Quit) does nothing more
    EXPECT_EQ(camera.calls.back().kind, FakeCameraControl::Call::stop);
    EXPECT_EQ(exits, 1);
}

TEST_F(AppDelegateTest, WithoutATrayAWindowStandsInAndExplainsOnce) {
    tray.present = false;
    seed(calibratedData());
    AppDelegate& app = launch();
    // Checks both sides of the limit: 0.1 s before it nothing may appear, and the next 0.2 s lead
    // to 0.1 s past it.
    scheduler.advance(AppDelegate::kTrayWait - 0.1);
    EXPECT_EQ(app.standaloneWindow(), nullptr) << "the panel may still be starting";
    scheduler.advance(0.2);
    ASSERT_NE(app.standaloneWindow(), nullptr);
    StandaloneWindow& window = *app.standaloneWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vertavo"));
    EXPECT_TRUE(window.explanation()->isVisible());

    window.close();
    app.reopen();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.explanation()->isVisible()) << "said once";

    // A tray that comes later is used from then on.
    tray.appear();
    ASSERT_NE(tray.icon, nullptr);
    EXPECT_TRUE(tray.icon->shown);
    window.close();
    app.reopen();
    EXPECT_TRUE(app.popover()->isVisible());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AppDelegateTest, WithoutATrayTheWelcomeFlowLeadsToTheWindow) {
    tray.present = false;
    AppDelegate& app = launch();
    scheduler.advance(AppDelegate::kTrayWait + 1);
    ASSERT_NE(app.standaloneWindow(), nullptr);
    EXPECT_FALSE(app.standaloneWindow()->isVisible()) << "the welcome window leads";
    EXPECT_TRUE(app.welcomeWindow()->isVisible());
}

TEST_F(AppDelegateTest, TheTrayMenuOffersThePopoversMainCommands) {
    AppDelegate& app = launch();
    QMenu* menu = icon().menu;
    ASSERT_EQ(menu, app.trayMenu());
    ASSERT_NE(menu, nullptr);
    // The texts as the menu draws them: an "&" there marks a shortcut letter.
    const auto texts = [menu] {
        QStringList shown;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible()) {
                // Without a text of its own, iconText() gives text() with the shortcut marks
                // removed, so an escaped "&&" comes out as the single "&" the user sees.
                shown << action->iconText();
            }
        }
        return shown;
    };
    EXPECT_EQ(texts(),
              (QStringList{"Set up Vertavo", "Calibrate…", "Settings & history", "Quit Vertavo"}));
    monitor->finishOnboarding();
    monitor->start();
    reportStarted();
    EXPECT_EQ(texts(), (QStringList{"Pause", "Calibrate…", "Stop monitoring", "Settings & history",
                                    "Quit Vertavo"}));
    // Unlike texts(), actions() also holds hidden entries and separators, so this relies on the
    // pause entry being the very first action of the menu.
    menu->actions().front()->trigger();
    flush();
    EXPECT_EQ(monitor->pauseReasons(), std::set<QString>{pause_reason::userPaused});
    EXPECT_EQ(texts().front(), QStringLiteral("Resume monitoring"));
}

TEST_F(AppDelegateTest, CommandsFromAnotherProcess) {
    seed(calibratedData());
    AppDelegate& app = launch();
    // A command that only acts answers with an empty string, whereas `status` answers with a JSON
    // object that the other process can parse.
    EXPECT_EQ(app.handle(InstanceCommand::start), QString());
    reportStarted();
    EXPECT_TRUE(monitor->isRunning());
    const QJsonObject status =
        QJsonDocument::fromJson(app.handle(InstanceCommand::status).toUtf8()).object();
    EXPECT_EQ(status.value("state").toString().toStdString(), name(monitor->state()));
    EXPECT_TRUE(status.value("isRunning").toBool());
    app.handle(InstanceCommand::togglePause);
    EXPECT_EQ(monitor->pauseReasons(), std::set<QString>{pause_reason::userPaused});
    app.handle(InstanceCommand::resume);
    EXPECT_TRUE(monitor->pauseReasons().empty());
    app.handle(InstanceCommand::welcome);
    EXPECT_TRUE(app.welcomeWindow()->isVisible());
    app.handle(InstanceCommand::stop);
    EXPECT_FALSE(monitor->isRunning());

    // Unlike a direct quit(), the command only queues the end. The exit count must stay at 0 until
    // the event loop turns.
    app.handle(InstanceCommand::quit);
    EXPECT_EQ(exits, 0) << "the answer goes out first";
    flush();
    EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace vertavo
