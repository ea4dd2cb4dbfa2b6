// The real island panel on a real X server (Xvfb started by the test itself): it never becomes
// the active window and the first click on its close button dismisses it.
#include "notch/accessibility_announcer.h"
#include "notch/desktop_appearance.h"
#include "notch/desktop_reduce_motion.h"
#include "notch/island_alert_view.h"
#include "notch/island_model.h"
#include "notch/island_panel.h"
#include "notch/island_panel_surface.h"
#include "notch/notch_alert_controller.h"
#include "notch/qt_scheduler.h"
#include "notch/screen_change_notifier.h"
#include "platform/linux/x11_desktop_compositing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vertavo {
namespace {

// Starts `Xvfb -displayfd 1 -noreset` on a free display and a QApplication on it.
class XvfbEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing: run scripts/setup";
        server_ = std::make_unique<QProcess>();
        server_->setProgram(xvfb);
        // -displayfd 1: the server picks a free display and prints its number on stdout.
        server_->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1920x1080x24")});
        server_->setProcessChannelMode(QProcess::SeparateChannels);
        server_->start();
        ASSERT_TRUE(server_->waitForStarted(10000)) << "Xvfb did not start";
        QByteArray display;
        while (!display.contains('\n') && server_->waitForReadyRead(10000)) {
            display += server_->readAllStandardOutput();
        }
        display = display.trimmed();
        ASSERT_FALSE(display.isEmpty()) << server_->readAllStandardError().toStdString();
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "island_panel_xvfb_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override {
        app_.reset();
        if (server_) {
            server_->kill();
            server_->waitForFinished(5000);
        }
    }

  private:
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QApplication> app_;
};

::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The real compositing check: the tests start and stop a compositing manager themselves.
const X11DesktopCompositing compositing;

// The window under the X input focus, as the server reports it.
QString xFocus() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    xdotool.waitForFinished(5000);
    return QString::fromUtf8(xdotool.readAllStandardOutput().trimmed());
}

// The window under the X input focus once the server has handled every request Qt made before
// this call, and after Qt has handled every event the server sent before its reply: a focus
// change that showing a window caused has arrived by then, on both sides.
xcb_window_t settledXFocus() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        ADD_FAILURE() << "not on X11";
        return XCB_WINDOW_NONE;
    }
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    QCoreApplication::processEvents();
    return reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
}

// Moves the real pointer there and clicks once, as a person would. The server handles the motion
// before the click; --sync is not used because it waits forever when the pointer is already there.
void xClick(QPoint global) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(global.x()),
                   QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(xdotool.waitForFinished(5000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}

// An ordinary window of ours that holds the focus before the island comes up.
struct FocusedWindow {
    FocusedWindow() {
        window.setWindowTitle(QStringLiteral("Editor"));
        window.setGeometry(200, 300, 400, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    }
    QWidget window;
};

class IslandPanelXvfbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::instance() == nullptr) {
            GTEST_SKIP() << "no X server";
        }
    }
};

TEST_F(IslandPanelXvfbTest, PanelNeverBecomesActiveAndItsFirstClickDismisses) {
    FocusedWindow editor;
    const QString focusBefore = xFocus();
    ASSERT_FALSE(focusBefore.isEmpty());
    const xcb_window_t serverFocus = settledXFocus();
    ASSERT_NE(serverFocus, XCB_WINDOW_NONE);

    const QtIslandScreens screens;
    const FixedDesktopAppearance desktop(ColorScheme::dark);
    IslandPanelSurface surface(screens, desktop, compositing);
    IslandModel model;
    int closes = 0;
    ASSERT_TRUE(surface.chooseScreen());
    surface.configurePanel();
    model.setExpanded(true);
    model.setContentVisible(true);
    surface.showContent(model, [&] {
        ++closes;
        surface.hide();
    });
    IslandPanel* panel = surface.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 5000));
    EXPECT_EQ(settledXFocus(), serverFocus);

    EXPECT_EQ(panel->windowHandle()->geometry(), QRect(776, 0, 368, 120));
    EXPECT_FALSE(panel->isActiveWindow());
    EXPECT_NE(QGuiApplication::focusWindow(), panel->windowHandle());
    EXPECT_EQ(QApplication::activeWindow(), &editor.window);
    EXPECT_EQ(xFocus(), focusBefore);

    auto* view = qobject_cast<IslandAlertView*>(panel->contentView());
    ASSERT_NE(view, nullptr);
    QAbstractButton* close = view->closeButton();
    xClick(close->mapToGlobal(close->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 5000));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &editor.window);
    EXPECT_EQ(xFocus(), focusBefore);
}

// The whole notch alert on the real event loop: it comes up without taking the focus, and the
// close button's first click takes it away.
TEST_F(IslandPanelXvfbTest, ControllerPresentationIsDismissedByOneClick) {
    FocusedWindow editor;
    const QString focusBefore = xFocus();

    QtScheduler scheduler;
    const QtIslandScreens screens;
    const FixedDesktopAppearance desktop(ColorScheme::light);
    const DesktopReduceMotion motion(desktop);
    IslandPanelSurface surface(screens, desktop, compositing);
    AccessibilityAnnouncer announcer([&] { return static_cast<QWidget*>(surface.panel()); });
    ScreenChangeNotifier screenChanges;
    NotchAlertController controller(scheduler, surface, announcer, motion, screenChanges);

    controller.show(false, NotchAlertAppearance::white);
    ASSERT_TRUE(surface.isVisible());
    IslandPanel* panel = surface.panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.model().contentVisible(); }, 5000));
    auto* view = qobject_cast<IslandAlertView*>(panel->contentView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->contentProgress() >= 1.0; }, 5000));
    EXPECT_FALSE(panel->isActiveWindow());
    EXPECT_EQ(xFocus(), focusBefore);

    QAbstractButton* close = view->closeButton();
    xClick(close->mapToGlobal(close->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 5000));
    EXPECT_FALSE(controller.model().expanded());
    EXPECT_EQ(QApplication::activeWindow(), &editor.window);
    controller.shutdown();
}

// Without a compositing manager the transparent margins would show black: the window is cut to
// the island's outline instead, and follows it as the island grows.
TEST_F(IslandPanelXvfbTest, WithoutACompositorThePanelIsCutToTheIsland) {
    ASSERT_FALSE(compositing.composites());
    const QtIslandScreens screens;
    const FixedDesktopAppearance desktop(ColorScheme::dark);
    IslandPanelSurface surface(screens, desktop, compositing);
    IslandModel model;
    ASSERT_TRUE(surface.chooseScreen());
    surface.configurePanel();
    surface.showContent(model, [] {});
    IslandPanel* panel = surface.panel();
    EXPECT_FALSE(panel->composited());
    EXPECT_EQ(panel->mask().boundingRect(), QRect(0, 0, 1, 1));  // invisible collapsed island

    model.setExpanded(true);
    model.setContentVisible(true);
    const QRect card = panel->mask().boundingRect();
    EXPECT_NEAR(card.left(), 20, 1);
    EXPECT_NEAR(card.top(), 12, 1);
    EXPECT_NEAR(card.width(), 328, 1);
    EXPECT_NEAR(card.height(), 76, 1);
    EXPECT_FALSE(panel->mask().contains(QPoint(21, 13)));  // round corner cut off
    EXPECT_TRUE(panel->mask().contains(QPoint(184, 50)));
}

TEST_F(IslandPanelXvfbTest, WithACompositorThePanelStaysWhole) {
    const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
    if (xcompmgr.isEmpty()) {
        GTEST_SKIP() << "xcompmgr is missing";
    }
    QProcess compositor;
    compositor.start(xcompmgr, {});
    ASSERT_TRUE(compositor.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return compositing.composites(); }, 5000));

    const QtIslandScreens screens;
    const FixedDesktopAppearance desktop(ColorScheme::dark);
    IslandPanelSurface surface(screens, desktop, compositing);
    IslandModel model;
    model.setExpanded(true);
    model.setContentVisible(true);
    ASSERT_TRUE(surface.chooseScreen());
    surface.configurePanel();
    surface.showContent(model, [] {});
    EXPECT_TRUE(surface.panel()->composited());
    EXPECT_TRUE(surface.panel()->mask().isEmpty());

    compositor.kill();
    compositor.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !compositing.composites(); }, 5000));
}

}  // namespace
}  // namespace vertavo
