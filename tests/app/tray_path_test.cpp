// The whole path on a real tray: the real program with a composed camera recording (upright,
// slouched, upright again) on an X server with a real tray host, from calibration to the
// reminder, the island, the history and the popover under the tray icon. And the window that
// stands in for the tray when there is none.
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "app/desktop_session.h"
#include "app/program_files.h"
#include "app/vertavo_process.h"
#include "camera/blaze_face_detector.h"
#include "support/face_sequence.h"

namespace vertavo::testing {
namespace {

const QString kReminderTitle = QStringLiteral("A little posture reset");
// A camera's rate: the 0.5 s throttle then admits a frame at most 1/15 s late, so the 20
// calibration readings take about 10 s as with a real camera (at 4 frames/s they take 12).
constexpr int kFramesPerSecond = 15;

bool isCalibrated(const QJsonObject& s) {
    return s.value(QStringLiteral("isCalibrated")).toBool();
}

QJsonObject today(const QJsonObject& s) {
    return s.value(QStringLiteral("today")).toObject();
}

// The island: a frameless top-level window of the program at the top edge of the screen.
std::optional<XWindow> island(const DesktopSession& desktop, qint64 pid) {
    for (const XWindow& w : desktop.x().visibleWindowsOf(pid)) {
        if (w.topLevel && w.frameless() && w.geometry.top() <= 8 && w.geometry.width() > 1) {
            return w;
        }
    }
    return std::nullopt;
}

std::set<std::uint32_t> visibleTopLevels(const DesktopSession& desktop, qint64 pid) {
    std::set<std::uint32_t> ids;
    for (const XWindow& w : desktop.x().visibleWindowsOf(pid)) {
        if (w.topLevel) {
            ids.insert(w.id);
        }
    }
    return ids;
}

// The place `find` reports once it holds still between two looks `intervalMs` apart.
std::optional<QRect> settledGeometry(const std::function<std::optional<QRect>()>& find,
                                     int intervalMs) {
    std::optional<QRect> last;
    std::optional<QRect> settled;
    pollUntil(
        [&] {
            const std::optional<QRect> now = find();
            if (now && last == now) {
                settled = now;
                return true;
            }
            last = now;
            return false;
        },
        10000, intervalMs);
    return settled;
}

// The XEmbed icon: the program's window inside the tray host, once its place has settled
// (right after docking it sits at 0,0 for a moment).
std::optional<QRect> settledXEmbedIcon(const DesktopSession& desktop, qint64 pid) {
    return settledGeometry(
        [&] {
            std::optional<QRect> now;
            for (const XWindow& w : desktop.x().visibleWindowsOf(pid)) {
                if (!w.topLevel && w.geometry.width() > 1 && w.geometry.height() > 1 &&
                    w.geometry.topLeft() != QPoint(0, 0)) {
                    now = w.geometry;
                }
            }
            return now;
        },
        150);
}

// The items the panel's watcher lists ("service/path" or a bare service name).
// The panel's systray plugin, where it draws the items: the window of its plugin process, once
// its size has settled after the item came in.
std::optional<QRect> settledPluginWindow(const DesktopSession& desktop) {
    return settledGeometry(
        [&] {
            std::optional<QRect> now;
            for (const XWindow& w : desktop.x().windows()) {
                if (w.viewable && w.title == QLatin1String("wrapper-2.0")) {
                    now = w.geometry;
                }
            }
            return now;
        },
        300);
}

class WholePathTest : public ::testing::TestWithParam<TrayHost> {
  protected:
    void SetUp() override {
        const std::filesystem::path photo = testPhotosDirectory() / "astronaut.png";
        const std::filesystem::path model =
            std::filesystem::path(VERTAVO_SHARE_DIR) / "models" / BlazeFaceDetector::modelFileName;
        if (!std::filesystem::exists(photo) || !std::filesystem::exists(model)) {
            GTEST_SKIP() << "the test photo " << photo << " or the face model " << model
                         << " is missing: run scripts/setup";
        }
        const QString error = desktop.start(GetParam());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // Upright for 18 s (the start and a calibration of 20 readings at 0.5 s), slouched for 6 s
    // as the default tolerance sees it, upright for 3 s. Written frame by frame as JPEG files,
    // since the whole recording would not fit in memory.
    QString composeRecording() {
        const QString folder = desktop.scratchPath(QStringLiteral("camera"));
        const std::filesystem::path directory(folder.toStdString());
        std::filesystem::create_directories(directory);
        FaceSequenceComposer composer;
        int index = 0;
        for (const auto& [pose, seconds] :
             {std::pair{Pose::upright, 18}, {Pose::slouched, 6}, {Pose::upright, 3}}) {
            for (int i = 0; i < seconds * kFramesPerSecond; ++i, ++index) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%04d.jpg", index);
                if (!cv::imwrite((directory / name).string(), composer.compose(pose))) {
                    ADD_FAILURE() << "cannot write " << (directory / name);
                    return folder;
                }
            }
        }
        return folder;
    }

    // Clicks the program's tray icon the way the host offers it.
    void clickTrayIcon() {
        if (GetParam() == TrayHost::trayer) {
            const std::optional<QRect> icon = settledXEmbedIcon(desktop, app.pid());
            ASSERT_TRUE(icon) << "no icon docked in trayer";
            clickedItem = icon;
            const QString error = xClick(desktop.display(), icon->center());
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            return;
        }
        ASSERT_TRUE(pollUntil([&] { return !registeredTrayItems(desktop.bus()).isEmpty(); }, 10000))
            << "the program registered no StatusNotifierItem with the panel";
        // The plugin holds this one item only, so its middle is on the item.
        const std::optional<QRect> plugin = settledPluginWindow(desktop);
        ASSERT_TRUE(plugin) << "no systray plugin window in the panel";
        clickedItem = plugin;
        const QString error = xClick(desktop.display(), plugin->center());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // The panel holding `item`: the tray host's top-level window around it.
    std::optional<QRect> panelAround(const QRect& item) const {
        for (const XWindow& w : desktop.x().windows()) {
            if (w.topLevel && w.viewable && w.pid != app.pid() && w.geometry.contains(item)) {
                return w.geometry;
            }
        }
        return std::nullopt;
    }

    DesktopSession desktop;
    VertavoProcess app{desktop};
    // Where the test clicked the item.
    std::optional<QRect> clickedItem;
};

TEST_P(WholePathTest, CalibratesRemindsCreditsTheHistoryAndOpensThePopover) {
    const QString recording = composeRecording();
    const QJsonObject settings{
        {QStringLiteral("sampleInterval"), 0.5},
        {QStringLiteral("consecutiveBadSamplesThreshold"), 2},
        {QStringLiteral("slouchTolerance"), 0.18},
        {QStringLiteral("nudgeCooldown"), 5},
        {QStringLiteral("systemNotificationsEnabled"), true},
        {QStringLiteral("idlePauseEnabled"), false},
    };
    ASSERT_TRUE(writeJsonFile(desktop.dataFile(), dataFileObject(settings, true, true)));
    QProcessEnvironment camera;
    camera.insert(QStringLiteral("VERTAVO_CAMERA"), recording);
    camera.insert(QStringLiteral("VERTAVO_CAMERA_FPS"), QString::number(kFramesPerSecond));
    ASSERT_TRUE(app.launch(camera).isEmpty());

    // Monitoring was on at the last quit, so the camera comes back on by itself.
    const auto ready = app.waitForStatus(
        [](const QJsonObject& s) { return s.value(QStringLiteral("cameraReady")).toBool(); },
        15000);
    ASSERT_TRUE(ready && ready->value(QStringLiteral("cameraReady")).toBool())
        << "camera never ready; last status "
        << (ready ? QJsonDocument(*ready).toJson().toStdString() : "none") << "; output "
        << app.output().toStdString();
    const CommandResult calibrate = app.command({QStringLiteral("--calibrate")});
    ASSERT_TRUE(calibrate.succeeded()) << calibrate.describe();
    QElapsedTimer calibration;
    calibration.start();
    const auto calibrated = app.waitForStatus(isCalibrated, 12000);
    std::cout << "calibrated " << calibration.elapsed() << " ms after --calibrate\n";
    ASSERT_TRUE(calibrated && isCalibrated(*calibrated))
        << "not calibrated within 12 s; last status "
        << (calibrated ? QJsonDocument(*calibrated).toJson().toStdString() : "none");

    // The slouch: a desktop notification, and the island with it (the reminder reaches the
    // island first).
    const bool notified = pollUntil(
        [&] {
            for (const QDBusMessage& call : desktop.notifyCalls()) {
                if (call.arguments().size() > 3 &&
                    call.arguments().at(3).toString() == kReminderTitle) {
                    return true;
                }
            }
            return false;
        },
        25000, 50);
    EXPECT_TRUE(notified) << "no reminder notification; calls: " << desktop.notifyCalls().size();
    std::optional<XWindow> seenIsland;
    EXPECT_TRUE(
        pollUntil([&] { return (seenIsland = island(desktop, app.pid())).has_value(); }, 5000, 50))
        << "no island at the top of the screen";

    const auto credited = app.waitForStatus(
        [](const QJsonObject& s) {
            return number(today(s), "slouchSeconds").value_or(0) > 0 &&
                   number(today(s), "nudges").value_or(0) >= 1;
        },
        10000);
    ASSERT_TRUE(credited);
    EXPECT_GT(number(today(*credited), "slouchSeconds").value_or(0), 0);
    EXPECT_GE(number(today(*credited), "nudges").value_or(0), 1);
    EXPECT_GT(number(today(*credited), "goodSeconds").value_or(0), 0);

    // A click on the tray icon opens the popover: a new frameless window.
    const std::set<std::uint32_t> before = visibleTopLevels(desktop, app.pid());
    clickTrayIcon();
    std::optional<XWindow> popover;
    EXPECT_TRUE(pollUntil(
        [&] {
            for (const XWindow& w : desktop.x().visibleWindowsOf(app.pid())) {
                if (w.topLevel && w.frameless() && !before.contains(w.id) &&
                    (!seenIsland || w.id != seenIsland->id)) {
                    popover = w;
                }
            }
            return popover.has_value();
        },
        5000, 50))
        << "no popover after the click";
    if (popover) {
        const QSize screen = desktop.x().screenSize();
        EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(popover->geometry))
            << "the popover is not on the screen";
        ASSERT_TRUE(clickedItem);
        const QRect& place = popover->geometry;
        // Gap between the popover and the item: 0 when they touch.
        const int gap = std::max(
            {0, place.top() - clickedItem->bottom() - 1, clickedItem->top() - place.bottom() - 1,
             place.left() - clickedItem->right() - 1, clickedItem->left() - place.right() - 1});
        EXPECT_LE(gap, 48) << "far from the item";
        const std::optional<QRect> panel = panelAround(*clickedItem);
        ASSERT_TRUE(panel) << "no panel around the item";
        EXPECT_FALSE(place.intersects(*panel)) << "over the panel";
    }

    const CommandResult quit = app.command({QStringLiteral("--quit")});
    EXPECT_TRUE(quit.succeeded()) << quit.describe();
    ASSERT_TRUE(app.waitForExit(15000));
    EXPECT_EQ(app.exitCode(), 0) << app.output().toStdString();
    const std::optional<QJsonObject> saved = readJsonFile(desktop.dataFile());
    ASSERT_TRUE(saved);
    const HistoryTotals totals = historyTotals(*saved);
    EXPECT_GT(totals.slouchSeconds, 0);
    EXPECT_GE(totals.nudges, 1);
    // The calibration belongs to the file camera, named after the folder.
    EXPECT_EQ(saved->value(QStringLiteral("calibration"))
                  .toObject()
                  .value(QStringLiteral("cameraID"))
                  .toString(),
              QStringLiteral("file:camera"));
}

INSTANTIATE_TEST_SUITE_P(Hosts, WholePathTest,
                         ::testing::Values(TrayHost::trayer, TrayHost::xfcePanel),
                         [](const ::testing::TestParamInfo<TrayHost>& info) {
                             return info.param == TrayHost::trayer ? std::string("XEmbedTrayer")
                                                                   : std::string("SniXfcePanel");
                         });

TEST(NoTrayTest, AWindowTitledVertavoStandsInAndReopeningBringsItBack) {
    DesktopSession desktop;
    const QString error = desktop.start(TrayHost::none);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(writeJsonFile(desktop.dataFile(), dataFileObject(QJsonObject(), true, false)));
    VertavoProcess app(desktop);
    ASSERT_TRUE(app.launch().isEmpty());

    const QString title = QStringLiteral("Vertavo");
    auto window = [&] { return desktop.x().visibleWindow(app.pid(), title); };
    ASSERT_TRUE(pollUntil([&] { return window().has_value(); }, 20000))
        << "no window titled Vertavo; output " << app.output().toStdString();
    EXPECT_FALSE(window()->frameless()) << "it stands in as an ordinary window";
    EXPECT_FALSE(desktop.x().visibleWindow(app.pid(), QStringLiteral("Welcome to Vertavo")));

    desktop.x().requestClose(window()->id);
    ASSERT_TRUE(pollUntil([&] { return !window().has_value(); }, 5000));
    const CommandResult second = app.command({}, 10000);
    EXPECT_TRUE(second.succeeded()) << second.describe();
    EXPECT_TRUE(pollUntil([&] { return window().has_value(); }, 5000))
        << "reopening did not bring the window back";
}

}  // namespace
}  // namespace vertavo::testing
