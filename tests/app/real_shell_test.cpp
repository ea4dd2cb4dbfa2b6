// The real vertavo program in real desktop shells: GNOME Shell with and without its tray
// extension, and KDE Plasma, each headless in a session of the test program's own. Every test
// runs once per shell; one session per shell serves them all (see real_shell.cmake).
#include <QColor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <gtest/gtest.h>

#include "app/face_recording.h"
#include "app/program_files.h"
#include "app/shell_session.h"
#include "app/vertavo_process.h"

namespace vertavo::testing {
namespace {

class RealShellTest : public ::testing::TestWithParam<Shell> {
  protected:
    void SetUp() override {
        session = sharedShellOrSkip(GetParam());
        if (session == nullptr) {
            return;
        }
        session->clearProgramData();
    }

    ShellSession* session = nullptr;
};

TEST_P(RealShellTest, TheSessionShowsItsPanelTakesScreenshotsAndMovesTheRealPointer) {
    const QImage shot = session->screenshot();
    ASSERT_FALSE(shot.isNull()) << "no screenshot";
    EXPECT_EQ(shot.size(), session->screenSize());

    // GNOME's top bar, Plasma's bottom panel, across the whole screen.
    const std::optional<QRect> panel = session->panelRect();
    ASSERT_TRUE(panel) << describe(session->windows());
    EXPECT_EQ(panel->width(), session->screenSize().width());
    if (GetParam() == Shell::plasma) {
        EXPECT_EQ(panel->bottom(), session->screenSize().height() - 1);
    } else {
        EXPECT_EQ(panel->top(), 0);
        EXPECT_EQ(panel->height(), 32);
    }
    // The panel is drawn: its pixels differ from the desktop's middle.
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    const QColor inPanel = shot.pixelColor(panel->left() + 4, panel->center().y());
    EXPECT_NE(middle, inPanel);

    for (const QPoint point : {QPoint(640, 400), QPoint(10, 790), QPoint(1270, 12)}) {
        const QString error = session->movePointer(point);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(session->pointer(), point);
    }

    // The tray's area is known exactly where there is a tray.
    EXPECT_EQ(session->trayArea().has_value(), GetParam() == Shell::plasma)
        << "GNOME shows no tray area before an item comes";
}

// GNOME's Activities button answers a real click by showing the overview, and the overview a
// real Escape by hiding.
using GnomePanelTest = RealShellTest;

TEST_P(GnomePanelTest, AClickOnActivitiesShowsTheOverviewAndEscapeHidesIt) {
    const std::optional<QRect> panel = session->panelRect();
    ASSERT_TRUE(panel);
    auto overview = [&] { return session->gnomeEval(QStringLiteral("Main.overview.visible")); };
    ASSERT_EQ(overview(), QJsonValue(false));
    const QString error = session->click(QPoint(panel->left() + 24, panel->center().y()));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(pollUntil([&] { return overview() == QJsonValue(true); }, 5000, 50));
    // Escape through the virtual keyboard hides it again.
    const QString key = session->pressKey(1);
    ASSERT_TRUE(key.isEmpty()) << key.toStdString();
    EXPECT_TRUE(pollUntil([&] { return overview() == QJsonValue(false); }, 5000, 50));
    // The next test finds the desktop as it was.
    session->gnomeEval(QStringLiteral("Main.overview.hide()"));
}

// Plasma's desktop answers a real right click with its menu, and a left click elsewhere or a
// real Escape closes it again. The menu is a Wayland popup that no window list shows: the screen
// shows it.
using PlasmaDesktopTest = RealShellTest;

TEST_P(PlasmaDesktopTest, ARightClickOnTheDesktopOpensItsMenuAndAClickOrEscapeClosesIt) {
    const QPoint at(640, 300);
    const QPoint inMenu = at + QPoint(60, 20);
    const QImage before = session->screenshot();
    ASSERT_FALSE(before.isNull());
    auto menuShown = [&] {
        const QImage now = session->screenshot();
        return !now.isNull() && now.pixel(inMenu) != before.pixel(inMenu);
    };
    QString error = session->click(at, 3);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(pollUntil(menuShown, 5000, 100)) << "no menu";
    error = session->click(QPoint(200, 200));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(pollUntil([&] { return !menuShown(); }, 5000, 100)) << "the menu stayed";

    // Escape through KWin's fake keyboard closes it as well.
    error = session->click(at, 3);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(pollUntil(menuShown, 5000, 100)) << "no menu the second time";
    error = session->pressKey(1);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(pollUntil([&] { return !menuShown(); }, 5000, 100)) << "Escape left the menu";
}

INSTANTIATE_TEST_SUITE_P(Shells, PlasmaDesktopTest, ::testing::Values(Shell::plasma),
                         shellTestName);

// GNOME without a tray gets one when the user enables the extension, and loses it again.
using GnomeLaterTrayTest = RealShellTest;

TEST_P(GnomeLaterTrayTest, EnablingTheExtensionBringsAStatusNotifierHostAndDisablingEndsIt) {
    ASSERT_FALSE(session->hasTray());
    EXPECT_FALSE(session->bus().interface()->isServiceRegistered(
        QStringLiteral("org.kde.StatusNotifierWatcher")));
    QString error = session->setAppIndicator(true);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(session->hasTray());
    error = session->setAppIndicator(false);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(session->hasTray());
}

INSTANTIATE_TEST_SUITE_P(Shells, GnomeLaterTrayTest, ::testing::Values(Shell::gnome),
                         shellTestName);

INSTANTIATE_TEST_SUITE_P(Shells, GnomePanelTest,
                         ::testing::Values(Shell::gnome, Shell::gnomeWithAppIndicator),
                         shellTestName);

const QString kReminderTitle = QStringLiteral("A little posture reset");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

// The real program in the shell, one instance per test; it is gone, with its tray item, before
// the next test on the shared session begins.
class ProgramInShellTest : public RealShellTest {
  protected:
    void TearDown() override {
        if (!app) {
            return;
        }
        if (app->running()) {
            static_cast<void>(app->command({QStringLiteral("--quit")}));
            app->waitForExit(10000);
        }
        app.reset();
        EXPECT_TRUE(pollUntil([&] { return session->registeredTrayItems().isEmpty(); }, 10000))
            << "the item stayed registered after the program ended";
    }

    // Starts the program with a data file that needs no welcome window, and waits until it
    // answers on the command line.
    void launch(const QJsonObject& settings = {}, bool monitoring = false,
                const QProcessEnvironment& extra = {}) {
        ASSERT_TRUE(writeJsonFile(session->dataFile(), dataFileObject(settings, true, monitoring)));
        app = std::make_unique<VertavoProcess>(*session);
        const QString error = app->launch(extra);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(app->waitForStatus([](const QJsonObject&) { return true; }, 30000))
            << "the program never answered --status; it printed: " << app->output().toStdString();
    }

    // The window that stands in for the tray where there is none.
    std::optional<ShellWindow> noTrayWindow() const {
        for (const ShellWindow& w : session->windowsOf(app->pid())) {
            if (w.title == QLatin1String("Vertavo")) {
                return w;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<VertavoProcess> app;
};

TEST_P(ProgramInShellTest, TheTrayItemAppearsOrTheNoTrayWindowStandsIn) {
    const std::optional<QRect> areaBefore = session->trayArea();
    launch();

    if (!session->hasTray()) {
        ASSERT_TRUE(pollUntil([&] { return noTrayWindow().has_value(); }, 20000))
            << "no window titled Vertavo:" << describe(session->windows())
            << "\nprogram output: " << app->output().toStdString();
        const ShellWindow window = *noTrayWindow();
        EXPECT_TRUE(window.managed && window.type == QLatin1String("normal") && window.inTaskbar)
            << "it stands in as an ordinary window:" << describe({window});
        EXPECT_TRUE(QRect(QPoint(0, 0), session->screenSize()).contains(window.geometry));
        EXPECT_TRUE(session->registeredTrayItems().isEmpty());
        return;
    }

    ASSERT_TRUE(pollUntil([&] { return !session->registeredTrayItems().isEmpty(); }, 20000))
        << "the program registered no StatusNotifierItem; it printed: "
        << app->output().toStdString();
    const std::optional<QRect> panel = session->panelRect();
    ASSERT_TRUE(panel);
    if (GetParam() == Shell::gnomeWithAppIndicator) {
        // The extension shows it in the top bar's right half.
        std::optional<QRect> item;
        ASSERT_TRUE(pollUntil([&] { return (item = session->trayItemRect()).has_value(); }, 10000))
            << "the extension shows no item";
        EXPECT_TRUE(panel->contains(*item)) << "the item is not in the top bar";
        EXPECT_GT(item->left(), panel->center().x());
    } else {
        // Plasma's tray grows by the item.
        ASSERT_TRUE(areaBefore);
        std::optional<QRect> area;
        EXPECT_TRUE(pollUntil(
            [&] {
                area = session->trayArea();
                return area && area->width() > areaBefore->width();
            },
            10000))
            << "the system tray did not grow from " << areaBefore->width() << " px";
        if (area) {
            EXPECT_TRUE(panel->contains(*area));
        }
    }
    EXPECT_FALSE(noTrayWindow()) << "a window stands in though there is a tray";
}

TEST_P(ProgramInShellTest, QuitEndsItCleanlyAndTakesItsItemAndWindowsAlong) {
    launch();
    if (session->hasTray()) {
        ASSERT_TRUE(pollUntil([&] { return !session->registeredTrayItems().isEmpty(); }, 20000));
    } else {
        ASSERT_TRUE(pollUntil([&] { return noTrayWindow().has_value(); }, 20000));
    }

    const CommandResult quit = app->command({QStringLiteral("--quit")});
    EXPECT_TRUE(quit.succeeded()) << quit.describe();
    ASSERT_TRUE(app->waitForExit(15000)) << "still running 15 s after --quit";
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << app->output().toStdString();
    EXPECT_TRUE(pollUntil([&] { return session->registeredTrayItems().isEmpty(); }, 5000));
    EXPECT_TRUE(pollUntil([&] { return session->windowsOf(app->pid()).empty(); }, 5000))
        << describe(session->windowsOf(app->pid()));
    EXPECT_TRUE(readJsonFile(session->dataFile())) << "the data file is no longer readable";
    // The shell is unharmed.
    EXPECT_TRUE(session->running());
}

TEST_P(ProgramInShellTest, AReminderReachesTheShellsOwnNotificationServer) {
    const QString missing = faceAssetsMissing();
    if (!missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    // Upright through the start and the calibration, then slouched, then upright again.
    const QString recording = session->scratchPath(QStringLiteral("reminder.avi"));
    const QString written = writeFaceRecording(
        recording, {{Pose::upright, 18}, {Pose::slouched, 8}, {Pose::upright, 4}});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    const QJsonObject settings{
        {QStringLiteral("sampleInterval"), 0.5},
        {QStringLiteral("consecutiveBadSamplesThreshold"), 2},
        {QStringLiteral("slouchTolerance"), 0.18},
        {QStringLiteral("nudgeCooldown"), 5},
        {QStringLiteral("systemNotificationsEnabled"), true},
        {QStringLiteral("idlePauseEnabled"), false},
    };
    QProcessEnvironment camera;
    camera.insert(QStringLiteral("VERTAVO_CAMERA"), recording);
    launch(settings, true, camera);
    const auto ready = app->waitForStatus(
        [](const QJsonObject& s) { return s.value(QStringLiteral("cameraReady")).toBool(); },
        20000);
    ASSERT_TRUE(ready && ready->value(QStringLiteral("cameraReady")).toBool())
        << app->output().toStdString();
    const CommandResult calibrate = app->command({QStringLiteral("--calibrate")});
    ASSERT_TRUE(calibrate.succeeded()) << calibrate.describe();

    QString server;
    const auto identity = session->notificationServer(&server);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->first, GetParam() == Shell::plasma ? QStringLiteral("Plasma")
                                                           : QStringLiteral("gnome-shell"));
    std::optional<ShellNotification> reminder;
    const bool answered = pollUntil(
        [&] {
            for (const ShellNotification& n : session->notifications()) {
                if (n.summary == kReminderTitle && n.id > 0 && n.destination == kNotifications) {
                    reminder = n;
                }
            }
            return reminder.has_value();
        },
        40000, 200);
    std::string calls;
    for (const ShellNotification& n : session->notifications()) {
        calls += "\n  " + n.sender.toStdString() + " -> " + n.destination.toStdString() + ": \"" +
                 n.summary.toStdString() + "\" answered " + std::to_string(n.id) + " by " +
                 n.server.toStdString();
    }
    ASSERT_TRUE(answered) << "no reminder answered by the shell's server; calls:" << calls
                          << "\nstatus "
                          << (app->status() ? QJsonDocument(*app->status()).toJson().toStdString()
                                            : "none");
    EXPECT_EQ(reminder->server, server) << "another server answered";
    EXPECT_EQ(reminder->appName, QStringLiteral("Vertavo"));
    // The shell shows it as a banner of its own, on the screen and off its panel.
    std::optional<QRect> banner;
    EXPECT_TRUE(
        pollUntil([&] { return (banner = session->notificationBannerRect()).has_value(); }, 5000))
        << "no banner:" << describe(session->windows());
    if (banner) {
        const std::optional<QRect> panel = session->panelRect();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(QRect(QPoint(0, 0), session->screenSize()).contains(*banner));
        EXPECT_FALSE(banner->intersects(*panel)) << "the banner covers the panel";
    }
    if (GetParam() != Shell::plasma) {
        // GNOME's message tray holds it.
        EXPECT_TRUE(pollUntil(
            [&] { return session->gnomeTrayNotifications().contains(kReminderTitle); }, 5000))
            << session->gnomeTrayNotifications().join(QStringLiteral(", ")).toStdString();
    }
}

// A real click on the item where the shell shows it opens the program's popover: Plasma
// activates an item on a click, GNOME's extension on a double click (a click opens its menu).
using TrayClickTest = ProgramInShellTest;

TEST_P(TrayClickTest, ARealClickOnTheItemOpensThePopover) {
    launch();
    std::optional<QRect> item;
    ASSERT_TRUE(pollUntil([&] { return (item = session->trayItemRect()).has_value(); }, 20000))
        << "no item shown; the program printed: " << app->output().toStdString();
    // The item's place settles once the panel has laid it out.
    ASSERT_TRUE(pollUntil(
        [&] {
            const std::optional<QRect> now = session->trayItemRect();
            const bool settled = now == item;
            item = now;
            return settled && item;
        },
        5000, 200));
    auto popover = [&]() -> std::optional<ShellWindow> {
        // Unmanaged on an X11 desktop; under Xwayland a focused window over a clear one
        // across the usable area.
        for (const ShellWindow& w : session->windowsOf(app->pid())) {
            if (w.geometry.width() > 100 && w.geometry.width() < session->screenSize().width()) {
                return w;
            }
        }
        return std::nullopt;
    };
    ASSERT_FALSE(popover());
    // On a loaded machine GNOME may take a double click for two single ones (opening the item's
    // menu) or miss it: then the menu is closed and the item activated again, a few times at most.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (GetParam() != Shell::plasma) {
            (void)session->gnomeEval(
                QStringLiteral("Main.panel.menuManager.activeMenu && "
                               "Main.panel.menuManager.activeMenu.close()"));
        }
        const QString error = GetParam() == Shell::plasma ? session->click(item->center())
                                                          : session->doubleClick(item->center());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        opened = pollUntil([&] { return popover().has_value(); }, 5000, 100);
    }
    EXPECT_TRUE(opened) << "no popover after the click:" << describe(session->windows());
}

INSTANTIATE_TEST_SUITE_P(Shells, TrayClickTest,
                         ::testing::Values(Shell::gnomeWithAppIndicator, Shell::plasma),
                         shellTestName);

INSTANTIATE_TEST_SUITE_P(Shells, ProgramInShellTest, everyShell(), shellTestName);

INSTANTIATE_TEST_SUITE_P(Shells, RealShellTest, everyShell(), shellTestName);

}  // namespace
}  // namespace vertavo::testing
