/*
 * Drives the popover's view over a real monitor whose camera, clock, idle time and permissions are
 * fakes, and checks what the view shows and what its controls do. Most tests follow one path: seed
 * stored data, make and start the monitor, feed it readings or reports, build or open the view,
 * then look widgets up by object name. The view draws from the monitor it was built on, so the
 * monitor has to exist first and outlive it. Table tests give each row a fixture of its own, and
 * plain functions such as the popover rules and the menu's position are checked without a view.
 */
#include "app/menu_bar_view.h"
#include "app/popover_window.h"
#include "notch/desktop_compositing.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/menu_bar_rules.h"
#include "app/menu_bar_widgets.h"
#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"

namespace vertavo::testing {
namespace {

// The real monitor over fakes, and the popover content over it.
class MenuBarViewTest : public MonitorTest {
  public:
    // The view holds a reference to the monitor, so it has to go before the base class takes the
    // monitor and the fakes apart.
    void TearDown() override {
        view.reset();
        MonitorTest::TearDown();
    }

    // The view over the monitor as it stands, not shown (showing records an interaction).
    MenuBarView& build() {
        // A monitor that a test has already made and driven is kept; otherwise one is made from
        // whatever was seeded by now. Seeding therefore has to come before this call.
        if (!monitor) {
            make();
        }
        // Each callback counts its calls in the fixture, which lets a test tell one call from none
        // or two. They capture this, so the view must not outlive the fixture.
        MenuBarActions actions;
        actions.showWelcome = [this] { ++welcomes; };
        actions.showSettings = [this] { ++settingsShown; };
        actions.quit = [this] { ++quits; };
        view = std::make_unique<MenuBarView>(*monitor, std::move(actions));
        return *view;
    }
    // Use this where real visibility, focus, clicks or the effect of showing matter, and build()
    // where the showing itself would change the state under test.
    MenuBarView& open() {
        build();
        view->show();
        flush();
        return *view;
    }

    template <typename T = QWidget>
    T* find(const char* name) const {
        // The search goes through all descendants, and a widget of another type than T counts as
        // absent. Absence is recorded as a failure but does not stop the test, so a caller that
        // uses the result at once must be sure of the name.
        T* widget = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // isVisibleTo() asks whether the widget would be visible if the view were, so this also works
    // on a view that was built and never shown. isVisible() would be false there for every widget.
    [[nodiscard]] bool shown(const char* name) const {
        const QWidget* widget = find(name);
        return widget != nullptr && widget->isVisibleTo(view.get());
    }
    // A missing label gives an empty text on top of the failure that find() records.
    [[nodiscard]] QString text(const char* name) const {
        const QLabel* label = find<QLabel>(name);
        return label != nullptr ? label->text() : QString();
    }
    // The texts of the card's buttons that are shown, in layout order.
    [[nodiscard]] QStringList cardButtons() const {
        QStringList texts;
        for (const QPushButton* button : find("statusCard")->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(view.get())) {
                texts << button->text();
            }
        }
        return texts;
    }
    // Unlike find(), a wrong action name gives null here without recording a failure.
    [[nodiscard]] QAction* action(const char* name) const {
        return find<QToolButton>("moreOptions")->menu()->findChild<QAction*>(name);
    }
    // The widget must really be on the screen, so the view has to be opened and not just built.
    // The fatal checks leave this function alone: the calling test goes on and has to check the
    // effect itself. The closing flush lets the view catch up with the click.
    void click(const char* name) {
        QWidget* widget = find(name);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << name;
        QTest::mouseClick(widget, Qt::LeftButton);
        flush();
    }

    // Monitoring on, the camera running, and the idle rule met.
    void goIdle() {
        // Both the idle time and the clock move before the tick, which is where the monitor takes
        // note of them. The closing check makes a row that never became idle fail here and not
        // later with a puzzling card.
        idle.idle = 400;
        clock.advance(301);
        monitor->tick();
        flush();
        ASSERT_TRUE(monitor->pauseReasons().contains(pause_reason::away));
    }
    // Calibrated and started, with the camera's access as the caller set it.
    void startCalibrated() {
        // The data is stored before the monitor is made. The camera is not reported as started, so
        // with access granted the monitor stays in its starting phase.
        seed(calibratedData());
        make().start();
        flush();
    }
    // Running, then `count` readings of `ratio`, which must bring the monitor to `state`.
    void runningInto(DetectionState state, double ratio, int count) {
        // The callers' numbers: three readings of 1.0 end in good, ten of 0.6 in slouching.
        running();
        for (int i = 0; i < count; ++i) {
            sample(ratio);
        }
        ASSERT_EQ(monitor->state(), state);
    }
    // Monitoring on without a stored calibration, the camera running.
    void runningUncalibrated() {
        // With the onboarding marked complete and no calibration stored, the monitor runs and asks
        // for a calibration instead of offering the set-up.
        LocalData data;
        data.onboardingComplete = true;
        seed(data);
        make();
        monitor->start();
        reportStarted();
    }
    void seedToday(double good, double slouch) {
        LocalData data = calibratedData();
        // The day's key comes from the fake clock, the same one the monitor runs on, so the totals
        // count as today's whatever the real date is. Call this before build(), which makes the
        // monitor.
        DailySummary today(DailySummary::dayKey(clock.now()));
        today.goodSeconds = good;
        today.slouchSeconds = slouch;
        data.days.push_back(today);
        seed(data);
    }

    // Null until build() or open(); the lookup helpers above use it unchecked.
    std::unique_ptr<MenuBarView> view;
    int welcomes = 0;
    int settingsShown = 0;
    int quits = 0;
};

// A fixture of its own for each row of a table: fresh fakes, data folder and view.
struct Scene final : MenuBarViewTest {
    // GoogleTest calls SetUp and TearDown just for the tests it runs itself, so an object made by
    // hand has to do it in its constructor and destructor. The destructor's body runs while the
    // base parts are still whole, so the view and monitor are taken down in the usual order.
    Scene() { SetUp(); }
    ~Scene() override { TearDown(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Pure virtual in the GoogleTest base class; without a body no Scene could be created.
    void TestBody() override {}
};

// A calibrated monitor running with good posture, which the rules give a green status. Each row
// below changes just the facts it is about, so a different outcome comes from that change.
PopoverFacts runningFacts(DetectionState state) {
    PopoverFacts facts;
    facts.onboardingComplete = true;
    facts.isRunning = true;
    facts.cameraReady = true;
    facts.isCalibrated = true;
    facts.canCalibrate = true;
    facts.state = state;
    return facts;
}

// The rows' order decides where several conditions hold at once, also in combinations the
// monitor reaches only briefly.
TEST(MenuBarRulesTest, FirstMatchingRowDecides) {
    struct Case {
        const char* name;
        std::function<void(PopoverFacts&)> change;
        PrimaryControl control;
        StatusColor color;
    };
    // The control and the colour are decided separately. A monitor that runs without being set up
    // gets the set-up button and still a green status, and an error gives the same start button
    // either way but is orange while running and secondary when not.
    const Case cases[] = {
        {"not set up, even while running", [](PopoverFacts& f) { f.onboardingComplete = false; },
         PrimaryControl::setUp, StatusColor::green},
        {"permission pending over an error",
         [](PopoverFacts& f) {
             f.permissionPending = true;
             f.hasCameraError = true;
             f.isRunning = false;
         },
         PrimaryControl::waitingForPermission, StatusColor::secondary},
        {"denied over an error",
         [](PopoverFacts& f) {
             f.cameraDenied = true;
             f.hasCameraError = true;
         },
         PrimaryControl::cameraDenied, StatusColor::orange},
        {"an error over the pause reasons",
         [](PopoverFacts& f) {
             f.hasCameraError = true;
             f.isRunning = false;
             f.pauseReasons = {pause_reason::userPaused};
         },
         PrimaryControl::startMonitoring, StatusColor::secondary},
        {"an error while running is orange", [](PopoverFacts& f) { f.hasCameraError = true; },
         PrimaryControl::startMonitoring, StatusColor::orange},
        {"paused", [](PopoverFacts& f) { f.pauseReasons = {pause_reason::screenLocked}; },
         PrimaryControl::monitoringControls, StatusColor::secondary},
        {"off",
         [](PopoverFacts& f) {
             f.isRunning = false;
             f.cameraReady = false;
         },
         PrimaryControl::startMonitoring, StatusColor::secondary},
        {"calibrating", [](PopoverFacts& f) { f.state = DetectionState::calibrating; },
         PrimaryControl::monitoringControls, StatusColor::accent},
        {"calibration failed", [](PopoverFacts& f) { f.state = DetectionState::calibrationFailed; },
         PrimaryControl::monitoringControls, StatusColor::orange},
        {"no person", [](PopoverFacts& f) { f.state = DetectionState::noPerson; },
         PrimaryControl::monitoringControls, StatusColor::secondary},
    };
    for (const Case& c : cases) {
        PopoverFacts facts = runningFacts(DetectionState::good);
        c.change(facts);
        EXPECT_EQ(primaryControl(facts), c.control) << c.name;
        EXPECT_EQ(statusColor(facts), c.color) << c.name;
    }

    // The user's own pause outranks being away, so the button offers Resume for the two together.
    // A busy camera is nothing the user paused or left, so the button stays Pause, as it does with
    // no reason at all.
    EXPECT_EQ(pauseButton({pause_reason::userPaused, pause_reason::away}), PauseButton::resume);
    EXPECT_EQ(pauseButton({pause_reason::away, pause_reason::asleep}), PauseButton::imBack);
    EXPECT_EQ(pauseButton({pause_reason::cameraBusy}), PauseButton::pause);
    EXPECT_EQ(pauseButton({}), PauseButton::pause);
}

// Each monitor situation, driven through the fakes, shows the card's controls, the status
// colour, the camera line and the menu items its rules give.
TEST(MenuBarViewTableTest, CardAndMenuFollowTheMonitor) {
    // The first function brings the monitor into the situation before any view exists; the
    // remaining fields are what a view built afterwards has to show.
    struct Case {
        const char* name;
        std::function<void(MenuBarViewTest&)> setUp;
        QStringList buttons;
        StatusColor color;
        QString cameraLine;
        QString calibrateItem;
        bool calibrateItemEnabled;
        bool stopItemShown;
    };
    const QString off = QStringLiteral("Camera off");
    const QString on = QStringLiteral("Camera on");
    const QString calibrate = QStringLiteral("Calibrate…");
    const QString recalibrate = QStringLiteral("Recalibrate…");
    const std::vector<Case> cases = {
        {"first launch",
         [](MenuBarViewTest& t) { t.make(); },
         {"Set up Vertavo"},
         StatusColor::secondary,
         off,
         calibrate,
         false,
         false},
        {"waiting for permission",
         [](MenuBarViewTest& t) {
             t.access.status = CameraAuthorization::notDetermined;
             t.startCalibrated();
         },
         {},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         false},
        {"camera denied",
         [](MenuBarViewTest& t) {
             t.access.status = CameraAuthorization::denied;
             t.startCalibrated();
         },
         {"Camera settings", "Try again"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         false},
        {"camera failed",
         [](MenuBarViewTest& t) {
             t.running();
             t.reportError("No camera found. Connect a camera and try again.");
         },
         {"Start monitoring"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         false},
        {"camera failed, then paused",
         [](MenuBarViewTest& t) {
             t.running();
             t.reportError("No camera found. Connect a camera and try again.");
             // The error still decides the button, so it stays Start monitoring rather than
             // Resume. What the pause changes is the stop item, which is shown here and hidden in
             // the row before.
             t.monitor->toggleManualPause();
             t.flush();
         },
         {"Start monitoring"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         true},
        {"off",
         [](MenuBarViewTest& t) {
             // Stored and made but never started, which sets this row apart from the starting one
             // below.
             t.seed(MonitorTest::calibratedData());
             t.make();
         },
         {"Start monitoring"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         false},
        {"starting",
         [](MenuBarViewTest& t) { t.startCalibrated(); },
         {"Pause"},
         StatusColor::secondary,
         QStringLiteral("Starting…"),
         recalibrate,
         false,
         true},
        {"sitting well",
         [](MenuBarViewTest& t) { t.runningInto(DetectionState::good, 1.0, 3); },
         {"Pause"},
         StatusColor::green,
         on,
         recalibrate,
         true,
         true},
        {"slouching",
         [](MenuBarViewTest& t) { t.runningInto(DetectionState::slouching, 0.6, 10); },
         {"Pause"},
         StatusColor::orange,
         on,
         recalibrate,
         true,
         true},
        {"needs calibration",
         [](MenuBarViewTest& t) { t.runningUncalibrated(); },
         {"Pause", "Calibrate"},
         StatusColor::secondary,
         on,
         calibrate,
         true,
         true},
        {"calibrating",
         [](MenuBarViewTest& t) {
             t.runningUncalibrated();
             t.monitor->beginCalibration();
             t.flush();
         },
         {"Cancel calibration", "Pause"},
         StatusColor::accent,
         on,
         calibrate,
         false,
         true},
        {"calibration failed",
         [](MenuBarViewTest& t) {
             t.runningUncalibrated();
             t.monitor->beginCalibration();
             // Readings that jump between 0.5 and 1.5 never settle on a posture, so the
             // calibration cannot succeed. The loop ends as soon as the state changes, with 30
             // readings as the limit so that it cannot run forever.
             for (int i = 0; i < 30 && t.monitor->state() == DetectionState::calibrating; ++i) {
                 t.sample(i % 2 == 0 ? 0.5 : 1.5);
             }
             ASSERT_EQ(t.monitor->state(), DetectionState::calibrationFailed);
         },
         {"Pause", "Calibrate"},
         StatusColor::orange,
         on,
         calibrate,
         true,
         true},
        {"paused by the user",
         [](MenuBarViewTest& t) {
             t.running();
             t.monitor->toggleManualPause();
             t.flush();
         },
         {"Resume monitoring"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         true},
        {"away",
         [](MenuBarViewTest& t) {
             t.running();
             t.goIdle();
         },
         {"I’m back"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         true},
        {"away and paused by the user",
         [](MenuBarViewTest& t) {
             t.running();
             t.goIdle();
             t.monitor->toggleManualPause();
             t.flush();
         },
         {"Resume monitoring"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         true},
        {"camera busy elsewhere",
         [](MenuBarViewTest& t) {
             t.running();
             // The device is marked as used by another program, and the tick lets the monitor find
             // that out. The card keeps Pause although the camera is off.
             t.devices.device->inUse = true;
             t.monitor->tick();
             t.flush();
         },
         {"Pause"},
         StatusColor::secondary,
         off,
         recalibrate,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round and destroyed at its end, so no stored data, clock time or pause
        // reason leaks from one row into the next.
        Scene t;
        c.setUp(t);
        // A fatal check inside a row's function leaves just that function. Without this test the
        // loop would go on and compare a card for a situation that was never reached; the return
        // ends the whole table.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // Built but not shown: showing counts as an interaction and would end the idle pause
        // before the away rows could be checked.
        t.build();
        EXPECT_EQ(t.cardButtons(), c.buttons);
        // An empty button list stands for the waiting situation, the one where the card shows a
        // waiting notice in place of buttons.
        EXPECT_EQ(t.shown("permissionWaiting"), c.buttons.isEmpty());
        // find() gives a plain QWidget, so the cast also checks that the widget really is a status
        // tile.
        const auto* tile = dynamic_cast<const popover::StatusTile*>(t.find("statusTile"));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->tint(), popover::colorFor(c.color, t.view->palette()));
        // Symbol, title and detail are compared with the monitor's own words, so a change of
        // wording there needs no change in this table.
        EXPECT_EQ(tile->symbol(), t.monitor->statusSymbol());
        EXPECT_EQ(t.text("statusTitle"), t.monitor->statusTitle());
        EXPECT_EQ(t.text("statusDetail"), t.monitor->statusDetail());
        EXPECT_EQ(t.text("cameraLine"), c.cameraLine);
        EXPECT_EQ(t.action("calibrateAction")->text(), c.calibrateItem);
        EXPECT_EQ(t.action("calibrateAction")->isEnabled(), c.calibrateItemEnabled);
        EXPECT_EQ(t.action("stopAction")->isVisible(), c.stopItemShown);
        EXPECT_EQ(t.shown("calibrationProgress"),
                  t.monitor->state() == DetectionState::calibrating);
    }
}

TEST_F(MenuBarViewTest, ThePauseButtonStaysPutWhileThePostureChanges) {
    runningInto(DetectionState::good, 1.0, 3);
    MenuBarView& v = open();
    // Gives the window its preferred size for the current texts, then takes the button's rectangle
    // in the view's coordinates. Without the resize a title that needs more room could go
    // unnoticed, because the window would keep its old size.
    const auto place = [&] {
        flush();
        v.resize(v.sizeHint());
        return QRect(find("pauseButton")->mapTo(&v, QPoint(0, 0)), find("pauseButton")->size());
    };
    const QRect upright = place();
    const int height = v.sizeHint().height();
    // "Time for a posture check" wraps where "Sitting comfortably" does not.
    for (int i = 0; i < 10 && monitor->state() != DetectionState::slouching; ++i) {
        // At most ten readings, stopping at the change of state; the check after the loop tells a
        // change from a loop that ran out.
        sample(0.6);
    }
    ASSERT_EQ(monitor->state(), DetectionState::slouching);
    EXPECT_EQ(place(), upright);
    EXPECT_EQ(v.sizeHint().height(), height);
    for (int i = 0; i < 10 && monitor->state() != DetectionState::good; ++i) {
        sample(1.0);
    }
    ASSERT_EQ(monitor->state(), DetectionState::good);
    // Back to good as well, so that room taken by the longer title and never given back would show
    // up.
    EXPECT_EQ(place(), upright);
    EXPECT_EQ(v.sizeHint().height(), height);
}

TEST(PopoverWindowLook, RoundedWithAShadowWhereTheDesktopBlendsSquareOtherwise) {
    for (const bool blends : {true, false}) {
        SCOPED_TRACE(blends ? "compositing" : "no compositing");
        // Declared before the window that is given its address, so it is destroyed after it.
        const FixedDesktopCompositing compositing(blends);
        auto* content = new QWidget;
        content->setFixedSize(320, 200);
        PopoverWindow window(content);
        window.setCompositing(&compositing);
        window.showNear(QRect(400, 0, 24, 24));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(window.isTranslucent(), blends);
        // Without blending there is no room for a shadow, and the panel fills the window exactly.
        const int margin = blends ? PopoverWindow::shadowMargin : 0;
        const int drop = blends ? PopoverWindow::shadowDrop : 0;
        ASSERT_EQ(window.size(), QSize(320 + 2 * margin, 200 + 2 * margin));
        // The window has the margin on all sides, but the panel sits higher by the drop. That
        // leaves margin minus drop above it and margin plus drop below, where the shadow falls.
        const QRect panel(margin, margin - drop, 320, 200);
        EXPECT_EQ(content->geometry(), panel);
        // Each call paints the window afresh into an image, so the value read belongs to the
        // current content and size.
        const auto alpha = [&window](int x, int y) {
            return qAlpha(window.grab().toImage().pixel(x, y));
        };
        EXPECT_EQ(alpha(panel.center().x(), panel.center().y()), 255);
        if (blends) {
            EXPECT_EQ(alpha(0, 0), 0);
            // The corner pixel of the panel's rectangle lies outside the rounding, so it is not
            // opaque. It need not be zero either, because the shadow may reach it.
            EXPECT_LT(alpha(panel.left(), panel.top()), 200) << "a rounded corner";
            // QRect's bottom() is the last row inside the panel, so this is the fifth row below
            // it: dark enough to be seen, but not solid.
            const int below = alpha(panel.center().x(), panel.bottom() + 5);
            EXPECT_GT(below, 0) << "the shadow";
            EXPECT_LT(below, 255);
        } else {
            EXPECT_EQ(alpha(0, 0), 255) << "a square panel";
        }
        // The content grows by a strip (a taller title): the window follows and paints it.
        content->setFixedSize(320, 219);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(window.height(), 219 + 2 * margin);
        // The content grew by 219 - 200 = 19 rows, so its last row is now panel.bottom() + 19, and
        // this looks two rows above that. The row lay below the old panel, so it is opaque only if
        // the new strip was painted.
        EXPECT_EQ(alpha(window.width() / 2, panel.bottom() + 19 - 2), 255);
    }
}

TEST(MenuBarViewMenu, OpensUnderTheButtonsRightEdgeAndStaysOnScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize button(24, 24);
    const QSize menu(200, 150);
    // Worked for the first row: the button's right edge is 280 + 24 = 304, minus the menu's 200
    // gives x = 104, and its lower edge 40 + 24 = 64 gives y. Near the left edge, 20 + 24 - 200 =
    // -156 is raised to 0. At the bottom, 764 + 150 = 914 would pass the screen's 800, so the menu
    // goes above, at 740 - 150 = 590.
    const struct {
        const char* name;
        QPoint button;
        QPoint expected;
    } cases[] = {
        // A popover at the screen's left: the menu hangs left of the button's right edge.
        {"at the left", QPoint(280, 40), QPoint(104, 64)},
        {"at the right edge", QPoint(1256, 40), QPoint(1080, 64)},
        // Too close to the left for the menu to hang left: kept on the screen.
        {"button near the left edge", QPoint(20, 40), QPoint(0, 64)},
        // A popover at the bottom (a panel below): the menu opens above the button.
        {"at the bottom", QPoint(1000, 740), QPoint(824, 590)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuBarView::menuPosition(c.button, button, menu, screen), c.expected) << c.name;
    }
}

TEST_F(MenuBarViewTest, TheMenuOpensWithinThePopoversRightEdge) {
    MenuBarView& v = open();
    // The position is settled before the button's global coordinates are read below, since both
    // the popup and the expected place depend on them.
    v.move(0, 30);
    flush();
    auto* button = find<QToolButton>("moreOptions");
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    // Where Qt opens it: from the button's bottom-left corner.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    flush();
    ASSERT_TRUE(menu->isVisible());
    const QRect buttonArea(button->mapToGlobal(QPoint(0, 0)), button->size());
    // QRect counts its last column and row as inside. Equal right() values therefore mean aligned
    // edges, and bottom() + 1 is the first row under the button.
    EXPECT_EQ(menu->geometry().right(), buttonArea.right());
    EXPECT_EQ(menu->geometry().top(), buttonArea.bottom() + 1);
    EXPECT_LE(menu->geometry().right(), v.geometry().right());
    // An open popup takes the mouse and the keyboard, so it is closed before the view is
    // destroyed.
    menu->hide();
}

TEST_F(MenuBarViewTest, CardCalibrateButtonIsDisabledUntilTheCameraIsReady) {
    LocalData data;
    data.onboardingComplete = true;
    seed(data);
    // Started, but without the camera's report: the calibrate button is already shown while the
    // camera is not ready yet.
    make().start();
    flush();
    build();
    ASSERT_TRUE(shown("calibrateButton"));
    EXPECT_FALSE(find("calibrateButton")->isEnabled());
    reportStarted();
    // The view was not rebuilt, so this also checks that it follows the monitor's announcement.
    EXPECT_TRUE(find("calibrateButton")->isEnabled());
}

TEST_F(MenuBarViewTest, CalibrationBlockShowsProgressAndHint) {
    runningUncalibrated();
    monitor->beginCalibration();
    // Five readings move the calibration on without finishing it, so the progress block is still
    // there to look at.
    for (int i = 0; i < 5; ++i) {
        sample(1.0, 0.5, "Your face is visible.");
    }
    build();
    ASSERT_GT(monitor->calibrationProgress(), 0.0);
    const auto* bar = find<QProgressBar>("calibrationProgress");
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Calibration progress"));
    // The bar holds whole steps, so its share of the maximum can miss the monitor's fraction
    // slightly.
    EXPECT_NEAR(static_cast<double>(bar->value()) / bar->maximum(), monitor->calibrationProgress(),
                0.001);
    EXPECT_EQ(text("detectionHint"), QStringLiteral("Your face is visible."));
}

TEST_F(MenuBarViewTest, MenuItemsInOrderWithQuitOnCtrlQ) {
    open();
    QMenu* menu = find<QToolButton>("moreOptions")->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(find("moreOptions")->toolTip(), QStringLiteral("More options"));
    EXPECT_EQ(find("moreOptions")->accessibleName(), QStringLiteral("More options"));
    QStringList items;
    // actions() also lists hidden items, which is why Stop monitoring is expected although a first
    // launch does not show it.
    for (const QAction* item : menu->actions()) {
        items << (item->isSeparator() ? QStringLiteral("--") : item->text());
    }
    EXPECT_EQ(items, (QStringList{"Preview notch alert", "Calibrate…", "Stop monitoring", "--",
                                  "Quit Vertavo"}));
    EXPECT_EQ(action("quitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The shortcut works with the popover open and its menu closed.
    view->activateWindow();
    // Shortcuts go to the active window, and activation arrives from the window system some time
    // after it is asked for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST(MenuBarViewTableTest, TodayFigures) {
    struct Case {
        const char* name;
        double good;
        double slouch;
        QString upright;
        QString tracked;
        int bar;  // -1: no bar, the hint instead
    };
    // The percentage is rounded and the minutes are cut off. With 3000 good and 1019 slouched
    // seconds, 3000 / 4019 is 74.6 percent and becomes 75, while 4019 / 60 = 66.98 becomes 66. In
    // the same way 59 seconds are 0 minutes, yet already enough for a percentage.
    const Case cases[] = {
        {"a quarter slouched", 45, 15, "75%", "1 min", 75},
        {"just under a minute", 59, 0, "100%", "0 min", 100},
        {"nothing tracked", 0, 0, "—", "0 min", -1},
        {"over an hour, fraction dropped", 3000, 1019, "75%", "66 min", 75},
        // A damaged file's totals: nothing negative or wider than the panel.
        {"a negative total", -600, 0, "—", "0 min", -1},
        {"a total beyond any day", 1e300, 0, "100%", "999999 min", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.seedToday(c.good, c.slouch);
        t.build();
        EXPECT_EQ(t.text("uprightValue"), c.upright);
        EXPECT_EQ(t.text("trackedValue"), c.tracked);
        // The hint and the bar take each other's place, so exactly one of them is shown in every
        // row.
        EXPECT_EQ(t.shown("todayHint"), c.bar < 0);
        EXPECT_EQ(t.shown("todayBar"), c.bar >= 0);
        if (c.bar >= 0) {
            const auto* bar = t.find<QProgressBar>("todayBar");
            EXPECT_EQ(bar->value(), c.bar);
            EXPECT_EQ(bar->accessibleName(), QStringLiteral("Today’s upright posture"));
            EXPECT_EQ(bar->accessibleDescription(), QStringLiteral("%1 percent").arg(c.bar));
        } else {
            EXPECT_EQ(t.text("todayHint"), QStringLiteral("Your progress appears as you sit."));
        }
    }
}

TEST_F(MenuBarViewTest, YesterdaysReadingsDoNotCountToday) {
    LocalData data = calibratedData();
    // One day of 86,400 seconds back on the fake clock gives the previous day's key. Were the 600
    // seconds counted today, the figures would read 100% and 10 min.
    DailySummary yesterday(DailySummary::dayKey(clock.now() - 86'400));
    yesterday.goodSeconds = 600;
    data.days.push_back(yesterday);
    seed(data);
    build();
    EXPECT_EQ(text("uprightValue"), QStringLiteral("—"));
    EXPECT_EQ(text("trackedValue"), QStringLiteral("0 min"));
}

TEST_F(MenuBarViewTest, StorageErrorShowsAboveTheMainAction) {
    // The damaged file has to be in place before open() makes the monitor. Its folder is created
    // first, because opening a file for writing does not create folders.
    QDir().mkpath(QFileInfo(dataFile).absolutePath());
    QFile file(dataFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    open();
    ASSERT_TRUE(monitor->storageError().has_value());
    ASSERT_TRUE(shown("storageWarning"));
    EXPECT_EQ(text("storageWarning"), *monitor->storageError());
    EXPECT_LT(find("storageWarning")->y(), find("setUpButton")->y());
    EXPECT_EQ(find("storageWarning")->palette().color(QPalette::WindowText),
              popover::colorFor(StatusColor::orange, view->palette()));

    // A second fixture with its own data folder shows that the warning depends on the damaged
    // file.
    Scene healthy;
    healthy.build();
    EXPECT_FALSE(healthy.shown("storageWarning"));
}

TEST(MenuBarViewTableTest, EachControlCallsItsOperation) {
    struct Case {
        const char* name;
        std::function<void(MenuBarViewTest&)> setUp;
        const char* control;
        std::function<bool(MenuBarViewTest&)> done;
    };
    const auto calibrating = [](MenuBarViewTest& t) {
        return t.monitor->state() == DetectionState::calibrating;
    };
    const auto paused = [](MenuBarViewTest& t) {
        return t.monitor->pauseReasons().contains(pause_reason::userPaused);
    };
    const std::vector<Case> cases = {
        {"set up", [](MenuBarViewTest& t) { t.open(); }, "setUpButton",
         [](MenuBarViewTest& t) { return t.welcomes == 1; }},
        {"camera settings",
         [](MenuBarViewTest& t) {
             t.seed(MonitorTest::calibratedData());
             t.access.status = CameraAuthorization::denied;
             t.make().start();
             t.open();
         },
         "cameraSettingsButton", [](MenuBarViewTest& t) { return t.panes.cameraOpened == 1; }},
        {"try again",
         [](MenuBarViewTest& t) {
             t.seed(MonitorTest::calibratedData());
             t.access.status = CameraAuthorization::denied;
             t.make().start();
             t.open();
             // Access is granted after the view opened on the denied state, so it is the click
             // that makes the monitor ask again and start.
             t.access.status = CameraAuthorization::authorized;
         },
         "tryAgainButton", [](MenuBarViewTest& t) { return t.monitor->isRunning(); }},
        {"start",
         [](MenuBarViewTest& t) {
             t.seed(MonitorTest::calibratedData());
             t.open();
         },
         "startButton", [](MenuBarViewTest& t) { return t.monitor->isRunning(); }},
        {"pause",
         [](MenuBarViewTest& t) {
             t.running();
             t.open();
         },
         "pauseButton", paused},
        {"resume",
         [](MenuBarViewTest& t) {
             t.running();
             t.monitor->toggleManualPause();
             t.open();
         },
         "resumeButton", [](MenuBarViewTest& t) { return t.monitor->isRunning(); }},
        {"I’m back",
         [](MenuBarViewTest& t) {
             t.running();
             t.open();
             // Idle comes after opening here, because showing the popover would end the pause and
             // the button would be gone before the click.
             t.goIdle();
         },
         "imBackButton", [](MenuBarViewTest& t) { return t.monitor->pauseReasons().empty(); }},
        {"calibrate",
         [](MenuBarViewTest& t) {
             t.runningUncalibrated();
             t.open();
         },
         "calibrateButton", calibrating},
        {"cancel calibration",
         [](MenuBarViewTest& t) {
             t.runningUncalibrated();
             t.monitor->beginCalibration();
             t.open();
         },
         "cancelCalibrationButton",
         [](MenuBarViewTest& t) { return t.monitor->state() == DetectionState::needsCalibration; }},
        {"settings and history",
         [](MenuBarViewTest& t) {
             t.open();
             ASSERT_EQ(t.monitor->notificationStatus(), QStringLiteral("Allowed"));
             // The status changes behind the monitor's back after Allowed was confirmed. Not
             // requested can therefore appear only if the click made the monitor ask again,
             // besides opening the settings.
             t.notifier.status = NotificationAuthorizationStatus::notDetermined;
         },
         "settingsLink",
         [](MenuBarViewTest& t) {
             return t.settingsShown == 1 &&
                    t.monitor->notificationStatus() == QStringLiteral("Not requested");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        c.setUp(t);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        t.flush();
        // The condition must not hold yet, or the row would pass with a button that does nothing.
        ASSERT_FALSE(c.done(t));
        t.click(c.control);
        EXPECT_TRUE(c.done(t));
    }
}

TEST_F(MenuBarViewTest, MenuItemsCallTheirOperations) {
    running();
    int previews = 0;
    monitor->onPreviewNudge = [&previews] { ++previews; };
    open();
    action("previewAction")->trigger();
    EXPECT_EQ(previews, 1);
    action("quitAction")->trigger();
    EXPECT_EQ(quits, 1);

    // Calibration is tried on a monitor without a stored one, in a fixture of its own, so the quit
    // and preview counts above stay apart from it.
    Scene t;
    t.runningUncalibrated();
    t.open();
    ASSERT_TRUE(t.action("calibrateAction")->isEnabled());
    t.action("calibrateAction")->trigger();
    t.flush();
    EXPECT_EQ(t.monitor->state(), DetectionState::calibrating);
    EXPECT_FALSE(t.action("calibrateAction")->isEnabled());

    t.action("stopAction")->trigger();
    t.flush();
    EXPECT_FALSE(t.monitor->isRunning());
    EXPECT_FALSE(t.stored().monitoringEnabled);
    EXPECT_FALSE(t.action("stopAction")->isVisible());
}

// However many changes come in one turn, the view redraws once, after them, with the values
// as they are then.
TEST_F(MenuBarViewTest, RedrawsOncePerTurnWithTheLatestValues) {
    seed(calibratedData());
    open();
    // Attached after opening, so the redraws that opening caused are not counted.
    QSignalSpy redraws(view.get(), &MenuBarView::refreshed);
    monitor->start();
    // The camera's status is handed over directly, with the current generation, so that no posted
    // event is delivered between the changes.
    camera.onStatus(std::nullopt, std::string("cam-1"), camera.generation());
    // Three toggles pause, resume and pause again. The odd number leaves the monitor paused, which
    // is the one state the single redraw may show.
    monitor->toggleManualPause();
    monitor->toggleManualPause();
    monitor->toggleManualPause();
    // Nothing is redrawn inside the calls themselves: the old title stays until the posted events
    // are delivered.
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(text("statusTitle"), QStringLiteral("Ready when you are"));

    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(text("statusTitle"), QStringLiteral("Paused · You paused"));
    EXPECT_TRUE(shown("resumeButton"));

    // Later announcements get a redraw of their own.
    monitor->toggleManualPause();
    flush();
    // The spy keeps counting, so two means one more redraw since the last check.
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_TRUE(shown("pauseButton"));
}

// A clicked button that gives way to another (Pause to Resume, Calibrate to the progress) must
// not hand the keyboard focus on, which would light up the next control as if it were pointed at.
TEST_F(MenuBarViewTest, AClickMovesNoFocus) {
    runningUncalibrated();
    open();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The order matters, since each click brings up the next button: Calibrate starts a
    // calibration, whose card has Pause, and Pause gives way to Resume.
    for (const char* control : {"calibrateButton", "pauseButton", "resumeButton"}) {
        SCOPED_TRACE(control);
        const QWidget* before = QApplication::focusWidget();
        click(control);
        EXPECT_EQ(QApplication::focusWidget(), before);
        EXPECT_FALSE(find("settingsLink")->hasFocus());
    }

    // The keyboard still reaches the card's controls.
    for (int i = 0; i < 10 && QApplication::focusWidget() != find("pauseButton"); ++i) {
        // The number of stops before the button is left open; ten presses are the limit, and the
        // check after the loop fails if the button was not reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), find("pauseButton"));
}

TEST_F(MenuBarViewTest, ShowingThePopoverEndsAnIdlePause) {
    running();
    // Built before the pause but not shown, so the first showing comes while the monitor is idle.
    build();
    goIdle();
    ASSERT_TRUE(shown("imBackButton"));
    view->show();
    flush();
    EXPECT_TRUE(monitor->pauseReasons().empty());
    EXPECT_TRUE(monitor->isRunning());
    EXPECT_TRUE(shown("pauseButton"));

    // Each showing counts: hidden, idle again, shown again.
    view->hide();
    // The view was hidden first because show() on a visible widget does nothing and would not
    // count as another showing.
    goIdle();
    view->show();
    flush();
    EXPECT_TRUE(monitor->pauseReasons().empty());
}

// A dark palette arriving later (the desktop switched its style) reaches every part.
TEST_F(MenuBarViewTest, FollowsAPaletteChange) {
    build();
    // A copy with two roles changed; the expected secondary and status colours below are derived
    // from this same palette.
    QPalette dark = view->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    view->setPalette(dark);
    flush();
    EXPECT_EQ(find<QLabel>("statusTitle")->palette().color(QPalette::WindowText),
              QColor(240, 240, 240));
    EXPECT_EQ(find<QLabel>("statusDetail")->palette().color(QPalette::WindowText),
              popover::secondaryColor(dark));
    EXPECT_EQ(find("statusCard")->palette().color(QPalette::Window), QColor(30, 30, 32));
    const auto* tile = dynamic_cast<const popover::StatusTile*>(find("statusTile"));
    ASSERT_NE(tile, nullptr);
    // A first launch has the secondary status colour, so the tile is compared with that colour as
    // worked out for the dark palette.
    EXPECT_EQ(tile->tint(), popover::colorFor(StatusColor::secondary, dark));
}

}  // namespace
}  // namespace vertavo::testing
