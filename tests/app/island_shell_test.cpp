// The island in the real shells (GNOME Shell with and without its tray extension, KDE Plasma):
// the real program slouching in front of a composed camera recording, while the user works in
// a focused window of another program. Through Xwayland, the default where an X server runs,
// and natively on Wayland.
#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/face_recording.h"
#include "app/program_files.h"
#include "app/shell_session.h"
#include "app/vertavo_process.h"

// Failure messages show rectangles as rectangles.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace vertavo::testing {
namespace {

constexpr int kFramesPerSecond = 15;
const QString kIslandTitle = QStringLiteral("Vertavo posture alert");
const QString kUserWindowTitle = QStringLiteral("The user's window");
const QString kReminderTitle = QStringLiteral("A little posture reset");
// The island's window without a housing: the 328 × 76 card with room for its shadow, 20 px on
// each side and 32 px below, and its 12 px gap above.
constexpr QSize kIslandWindow(368, 120);

QRect islandCard(const QRect& window) {
    return {window.x() + 20, window.y() + 12, 328, 76};
}

// What one look at the shell saw while the island was up.
struct Look {
    QRect island;                      // the island's window
    bool islandUnmanaged = false;      // an override-redirect X window: never managed
    std::vector<ShellWindow> windows;  // the window manager's, bottom to top
    std::optional<QRect> banner;       // GNOME's notification banner, while one is shown
};

std::ptrdiff_t indexOf(const std::vector<ShellWindow>& windows, const QString& title) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].title == title && windows[i].visible) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

class IslandShellTest : public ::testing::TestWithParam<Shell> {
  protected:
    void SetUp() override {
        if (const QString missing = faceAssetsMissing(); !missing.isEmpty()) {
            GTEST_SKIP() << missing.toStdString();
        }
        QString error;
        session = sharedShell(GetParam(), &error);
        if (session == nullptr) {
            GTEST_SKIP() << "Shell unavailable here: " << shellName(GetParam()) << ": "
                         << error.toStdString();
        }
        session->clearProgramData();
    }

    void TearDown() override {
        if (app && app->running()) {
            (void)app->command({QStringLiteral("--quit")});
            app->waitForExit(15000);
        }
        app.reset();
        if (userWindow) {
            endProcess(*userWindow);
        }
    }

    // The island as the X server has it: KWin lists no unmanaged window to its scripts.
    [[nodiscard]] std::optional<XWindow> xIsland() const {
        for (const XWindow& w : x.visibleWindowsOf(app->pid())) {
            if (w.topLevel && w.title == kIslandTitle) {
                return w;
            }
        }
        return std::nullopt;
    }

    // GNOME's banner while one is shown, from the shell itself.
    [[nodiscard]] std::optional<QRect> gnomeBanner() const {
        const auto value = session->gnomeEval(QStringLiteral(
            "(() => { const b = Main.messageTray._banner;"
            " if (!b || !Main.messageTray._bannerBin.visible) return null;"
            " const [x, y] = b.get_transformed_position();"
            " const [w, h] = b.get_transformed_size();"
            " return {x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h)};"
            " })()"));
        if (!value || !value->isObject()) {
            return std::nullopt;
        }
        const QJsonObject o = value->toObject();
        return QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                     o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt());
    }

    // A reminder notification since the test began (the session's list spans its tests).
    [[nodiscard]] bool reminderNotified() const {
        const std::vector<ShellNotification> all = session->notifications();
        for (std::size_t i = notificationsBefore; i < all.size(); ++i) {
            if (all[i].summary == kReminderTitle) {
                return true;
            }
        }
        return false;
    }

    // The real program with `platform` (empty: its own choice), calibrated on the upright part
    // of a recording that slouches 20 s in for 8 s; then the user's window opens, focused.
    void startSlouching(const QString& platform, bool systemNotifications) {
        const QString recording = session->scratchPath(QStringLiteral("camera.avi"));
        if (!QFileInfo::exists(recording)) {
            const QString error = writeFaceRecording(
                recording, {{Pose::upright, 20}, {Pose::slouched, 8}, {Pose::upright, 4}},
                kFramesPerSecond);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        const QJsonObject settings{
            {QStringLiteral("sampleInterval"), 0.5},
            {QStringLiteral("consecutiveBadSamplesThreshold"), 2},
            {QStringLiteral("slouchTolerance"), 0.18},
            {QStringLiteral("systemNotificationsEnabled"), systemNotifications},
            {QStringLiteral("idlePauseEnabled"), false},
        };
        ASSERT_TRUE(writeJsonFile(session->dataFile(), dataFileObject(settings, true, true)));
        notificationsBefore = session->notifications().size();
        // The test's own look at Xwayland, with the session's key to it.
        const QProcessEnvironment sessionEnv = session->environment();
        qputenv("XAUTHORITY", sessionEnv.value(QStringLiteral("XAUTHORITY")).toLocal8Bit());
        const QString xError = x.open(session->display());
        ASSERT_TRUE(xError.isEmpty()) << xError.toStdString();
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("VERTAVO_CAMERA"), recording);
        extra.insert(QStringLiteral("VERTAVO_CAMERA_FPS"), QString::number(kFramesPerSecond));
        if (!platform.isEmpty()) {
            extra.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        app = std::make_unique<VertavoProcess>(*session);
        ASSERT_TRUE(app->launch(extra).isEmpty());
        const auto ready = app->waitForStatus(
            [](const QJsonObject& s) { return s.value(QStringLiteral("cameraReady")).toBool(); },
            15000);
        ASSERT_TRUE(ready && ready->value(QStringLiteral("cameraReady")).toBool())
            << app->output().toStdString();
        const CommandResult calibrate = app->command({QStringLiteral("--calibrate")});
        ASSERT_TRUE(calibrate.succeeded()) << calibrate.describe();
        const auto calibrated = app->waitForStatus(
            [](const QJsonObject& s) { return s.value(QStringLiteral("isCalibrated")).toBool(); },
            15000);
        ASSERT_TRUE(calibrated && calibrated->value(QStringLiteral("isCalibrated")).toBool())
            << app->output().toStdString();

        // Opened after the program's own windows, so it is the one the user works in.
        userWindow = std::make_unique<QProcess>();
        dieWithParent(*userWindow);
        QProcessEnvironment env = session->environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        userWindow->setProcessEnvironment(env);
        userWindow->start(QStringLiteral(VERTAVO_FOCUS_WINDOW), {kUserWindowTitle});
        ASSERT_TRUE(pollUntil(
            [&] {
                const auto focused = session->focusedWindow();
                return focused && focused->title == kUserWindowTitle;
            },
            10000, 100))
            << "the user's window never got the focus:" << describe(session->windows());
    }

    // Looks at the shell until the island has come and gone (or `timeoutMs` passed); every
    // look that saw the island. Once, while the island is up, a screenshot tells whether it is
    // drawn over the user's window: its card's background is not the window's.
    std::vector<Look> watchIsland(int timeoutMs, bool throughX) {
        std::vector<Look> looks;
        // The calibration's own messages come up as the island too: the reminder's is the one
        // that counts.
        const auto nudged = app->waitForStatus(
            [](const QJsonObject& s) {
                return number(s.value(QStringLiteral("today")).toObject(), "nudges").value_or(0) >=
                       1;
            },
            timeoutMs);
        if (!nudged ||
            number(nudged->value(QStringLiteral("today")).toObject(), "nudges").value_or(0) < 1) {
            ADD_FAILURE() << "no reminder during the slouch";
            return looks;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            Look look;
            look.windows = session->windows();
            std::optional<QRect> island;
            if (throughX) {
                if (const std::optional<XWindow> w = xIsland()) {
                    island = w->geometry;
                    look.islandUnmanaged = w->overrideRedirect;
                }
            } else if (const std::ptrdiff_t i = indexOf(look.windows, kIslandTitle); i >= 0) {
                island = look.windows[static_cast<std::size_t>(i)].geometry;
            }
            if (GetParam() != Shell::plasma) {
                look.banner = gnomeBanner();
            }
            if (!island) {
                if (!looks.empty()) {
                    break;
                }
                QTest::qWait(50);
                continue;
            }
            look.island = *island;
            looks.push_back(std::move(look));
            if (looks.size() == 4 && !drawnOver) {
                drawnOver = islandDrawnOverUserWindow(looks.back());
            }
            QTest::qWait(50);
        }
        return looks;
    }

    // Compares the card's background beside its symbol with the user's window far from it.
    std::optional<bool> islandDrawnOverUserWindow(const Look& look) const {
        const std::ptrdiff_t user = indexOf(look.windows, kUserWindowTitle);
        const QImage shot = session->screenshot();
        if (user < 0 || shot.isNull()) {
            return std::nullopt;
        }
        const QRect window = look.windows[static_cast<std::size_t>(user)].geometry;
        const QRect card = islandCard(look.island);
        const QPoint inCard(card.left() + 8, card.center().y());
        if (!window.contains(inCard)) {
            return std::nullopt;  // the window is not under the island at all
        }
        const QColor windowColour = shot.pixelColor(window.center().x(), window.bottom() - 20);
        return shot.pixelColor(inCard) != windowColour;
    }

    ShellSession* session = nullptr;
    XDisplay x;
    std::unique_ptr<VertavoProcess> app;
    std::unique_ptr<QProcess> userWindow;
    std::size_t notificationsBefore = 0;
    std::optional<std::optional<bool>> drawnOver;
};

// The island shows over the user's window at the top centre, below a top panel, without taking
// the focus or a taskbar entry; GNOME's banner for the same reminder comes after it.
TEST_P(IslandShellTest, ShowsAtTheTopCentreBelowThePanelAndLeavesTheFocusAndTheBanner) {
    ASSERT_NO_FATAL_FAILURE(startSlouching({}, true));
    const std::vector<Look> looks = watchIsland(30000, true);
    ASSERT_FALSE(looks.empty()) << "no island during the slouch:" << describe(session->windows())
                                << "\n"
                                << app->output().toStdString();

    const std::optional<QRect> panel = session->panelRect();
    ASSERT_TRUE(panel);
    // Below a top panel (GNOME's top bar); on the screen's top edge above a bottom one.
    const int top = panel->top() == 0 ? panel->bottom() + 1 : 0;
    const QRect expected(QPoint((session->screenSize().width() - kIslandWindow.width()) / 2, top),
                         kIslandWindow);
    bool bannerSeen = false;
    for (const Look& look : looks) {
        SCOPED_TRACE(describe(look.windows));
        EXPECT_EQ(look.island, expected);
        // Never managed: never focused, in no taskbar or window list.
        EXPECT_TRUE(look.islandUnmanaged);
        for (const ShellWindow& w : look.windows) {
            EXPECT_FALSE(w.title == kIslandTitle && (w.focused || w.inTaskbar || w.managed));
        }
        const std::ptrdiff_t user = indexOf(look.windows, kUserWindowTitle);
        ASSERT_GE(user, 0);
        EXPECT_TRUE(look.windows[static_cast<std::size_t>(user)].focused)
            << "the user's window lost the focus";
        if (look.banner) {
            bannerSeen = true;
            EXPECT_FALSE(look.banner->intersects(islandCard(look.island)))
                << ::testing::PrintToString(*look.banner);
        }
    }
    ASSERT_TRUE(drawnOver && *drawnOver) << "no screenshot while the island was up";
    EXPECT_TRUE(**drawnOver) << "the island is not drawn over the user's window";
    EXPECT_FALSE(bannerSeen) << "a banner showed while the island did";
    // The reminder's notification reaches the shell's server, on GNOME once the island is gone.
    EXPECT_TRUE(pollUntil([&] { return reminderNotified(); }, 10000, 100))
        << session->notifications().size() << " notifications in the session; the program said "
        << app->output().toStdString();
    if (GetParam() != Shell::plasma) {
        EXPECT_TRUE(pollUntil([&] { return gnomeBanner().has_value(); }, 5000, 50))
            << "GNOME showed no banner for the reminder";
    }
    const auto focused = session->focusedWindow();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->title, kUserWindowTitle);
}

// Natively on Wayland, Plasma's shell protocol places the island as it is placed through
// Xwayland; GNOME offers no way, so the island is off with one line in the log and the
// desktop notification carries the reminder, although notifications are off in the settings.
TEST_P(IslandShellTest, NativelyOnWaylandIsPlacedOnPlasmaAndOffOnGnome) {
    ASSERT_NO_FATAL_FAILURE(startSlouching(QStringLiteral("wayland"), false));
    if (GetParam() == Shell::plasma) {
        const std::vector<Look> looks = watchIsland(30000, false);
        ASSERT_FALSE(looks.empty())
            << "no island during the slouch:" << describe(session->windows());
        for (const Look& look : looks) {
            SCOPED_TRACE(describe(look.windows));
            const ShellWindow& island =
                look.windows[static_cast<std::size_t>(indexOf(look.windows, kIslandTitle))];
            EXPECT_EQ(island.geometry,
                      QRect(QPoint((session->screenSize().width() - kIslandWindow.width()) / 2, 0),
                            kIslandWindow));
            EXPECT_FALSE(island.x11);
            EXPECT_FALSE(island.focused);
            EXPECT_FALSE(island.inTaskbar);
            EXPECT_EQ(island.type, QStringLiteral("notification"));
            const std::ptrdiff_t user = indexOf(look.windows, kUserWindowTitle);
            ASSERT_GE(user, 0);
            EXPECT_TRUE(look.windows[static_cast<std::size_t>(user)].focused)
                << "the user's window lost the focus";
        }
        ASSERT_TRUE(drawnOver && *drawnOver) << "no screenshot while the island was up";
        EXPECT_TRUE(**drawnOver) << "the island is not drawn over the user's window";
        EXPECT_FALSE(reminderNotified()) << "notifications are off in the settings";
        return;
    }
    ASSERT_TRUE(pollUntil([&] { return reminderNotified(); }, 30000, 100))
        << "no reminder notification:" << app->output().toStdString();
    EXPECT_EQ(indexOf(session->windows(), kIslandTitle), -1);
    const QString output = app->output();
    EXPECT_EQ(output.count(QStringLiteral("the island alert")), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("vertavo: running natively on Wayland")))
        << output.toStdString();
    const auto focused = session->focusedWindow();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->title, kUserWindowTitle);
}

INSTANTIATE_TEST_SUITE_P(Shells, IslandShellTest, everyShell(), shellTestName);

}  // namespace
}  // namespace vertavo::testing
