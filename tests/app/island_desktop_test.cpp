// The island on an X desktop with a window manager and a top panel (xfwm4 and xfce4-panel on
// Xvfb), driven by the real program through a slouch: it hangs below the panel at the top centre
// of the screen, above the window the user works in, which keeps the keyboard focus, and it is
// in no window list.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "app/desktop_session.h"
#include "app/face_recording.h"
#include "app/program_files.h"
#include "app/vertavo_process.h"

// Failure messages show rectangles as rectangles.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace vertavo::testing {
namespace {

constexpr int kFramesPerSecond = 15;
// The panel's size in the panel configuration, the island's window without a housing.
constexpr int kPanelHeight = 26;
constexpr QSize kIslandWindow(368, 120);

// The island: the program's frameless top-level window in the top part of the screen.
std::optional<XWindow> island(const DesktopSession& desktop, qint64 pid) {
    for (const XWindow& w : desktop.x().visibleWindowsOf(pid)) {
        if (w.topLevel && w.frameless() && w.geometry.size() == kIslandWindow) {
            return w;
        }
    }
    return std::nullopt;
}

// The focused test window: xev, the X event viewer, as a normal window the window manager
// places and focuses.
std::optional<XWindow> eventViewer(const DesktopSession& desktop) {
    for (const XWindow& w : desktop.x().windows()) {
        if (w.viewable && w.title == QLatin1String("Event Tester")) {
            return w;
        }
    }
    return std::nullopt;
}

std::ptrdiff_t stackIndex(const std::vector<std::uint32_t>& stack, std::uint32_t window) {
    const auto it = std::find(stack.begin(), stack.end(), window);
    return it == stack.end() ? -1 : it - stack.begin();
}

TEST(IslandDesktopTest, HangsBelowThePanelAboveTheFocusedWindowWhichKeepsTheFocus) {
    if (const QString missing = faceAssetsMissing(); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    DesktopSession desktop;
    QString error = desktop.start(TrayHost::xfcePanel);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    error = desktop.startWindowManager();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The window manager leaves the panel's strut out of the work area.
    std::optional<QRect> workArea;
    ASSERT_TRUE(pollUntil(
        [&] {
            workArea = desktop.x().workArea();
            return workArea && workArea->top() >= kPanelHeight;
        },
        10000, 50))
        << "the work area never left the top panel out: " << (workArea ? workArea->top() : -1);

    // The window the user works in, at the top centre where the island will come, focused.
    QProcess viewer;
    dieWithParent(viewer);
    viewer.setProcessEnvironment(desktop.environment());
    viewer.start(QStringLiteral("xev"),
                 {QStringLiteral("-geometry"), QStringLiteral("800x400+560+0")});
    std::optional<XWindow> focused;
    ASSERT_TRUE(pollUntil(
        [&] {
            focused = eventViewer(desktop);
            return focused && desktop.x().activeWindow() == focused->id;
        },
        10000, 50))
        << "xev never became the active window";
    const std::uint32_t focusedFrame = desktop.x().topLevelOf(focused->id);

    const QString recording = desktop.scratchPath(QStringLiteral("camera.avi"));
    error = writeFaceRecording(recording,
                               {{Pose::upright, 18}, {Pose::slouched, 8}, {Pose::upright, 4}},
                               kFramesPerSecond);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QJsonObject settings{
        {QStringLiteral("sampleInterval"), 0.5},
        {QStringLiteral("consecutiveBadSamplesThreshold"), 2},
        {QStringLiteral("slouchTolerance"), 0.18},
        {QStringLiteral("idlePauseEnabled"), false},
    };
    ASSERT_TRUE(writeJsonFile(desktop.dataFile(), dataFileObject(settings, true, true)));
    VertavoProcess app{desktop};
    QProcessEnvironment camera;
    camera.insert(QStringLiteral("VERTAVO_CAMERA"), recording);
    camera.insert(QStringLiteral("VERTAVO_CAMERA_FPS"), QString::number(kFramesPerSecond));
    ASSERT_TRUE(app.launch(camera).isEmpty());
    const auto ready = app.waitForStatus(
        [](const QJsonObject& s) { return s.value(QStringLiteral("cameraReady")).toBool(); },
        15000);
    ASSERT_TRUE(ready && ready->value(QStringLiteral("cameraReady")).toBool())
        << app.output().toStdString();
    const CommandResult calibrate = app.command({QStringLiteral("--calibrate")});
    ASSERT_TRUE(calibrate.succeeded()) << calibrate.describe();
    // "Learning your posture" comes up as the island too; the slouch's reminder is the one
    // that counts, so wait for the calibration to end first.
    const auto calibrated = app.waitForStatus(
        [](const QJsonObject& s) { return s.value(QStringLiteral("isCalibrated")).toBool(); },
        15000);
    ASSERT_TRUE(calibrated && calibrated->value(QStringLiteral("isCalibrated")).toBool());
    const auto nudged = app.waitForStatus(
        [](const QJsonObject& s) {
            return number(s.value(QStringLiteral("today")).toObject(), "nudges").value_or(0) >= 1;
        },
        25000);
    ASSERT_TRUE(nudged) << "no reminder during the slouch";

    std::optional<XWindow> shown;
    ASSERT_TRUE(
        pollUntil([&] { return (shown = island(desktop, app.pid())).has_value(); }, 3000, 20))
        << "no island after the reminder";
    const QSize screen = desktop.x().screenSize();
    // Top centre of the screen, its top on the work area's top edge: the island's own 12 px
    // gap then starts below the panel.
    EXPECT_EQ(shown->geometry,
              QRect(QPoint((screen.width() - kIslandWindow.width()) / 2, workArea->top()),
                    kIslandWindow));
    // Never managed: above the focused window, out of the window list, and the focus stays.
    EXPECT_TRUE(shown->overrideRedirect);
    const std::vector<std::uint32_t> stack = desktop.x().stackingOrder();
    EXPECT_GT(stackIndex(stack, shown->id), stackIndex(stack, focusedFrame))
        << "the island is below the focused window";
    const std::vector<std::uint32_t> clients = desktop.x().clientList();
    EXPECT_EQ(std::count(clients.begin(), clients.end(), shown->id), 0);
    EXPECT_EQ(desktop.x().activeWindow(), focused->id);
    EXPECT_EQ(desktop.x().topLevelOf(desktop.x().inputFocus()), focusedFrame);

    // It goes by itself, and the focus is where it was.
    EXPECT_TRUE(pollUntil([&] { return !island(desktop, app.pid()).has_value(); }, 10000, 50));
    EXPECT_EQ(desktop.x().activeWindow(), focused->id);
    EXPECT_EQ(desktop.x().topLevelOf(desktop.x().inputFocus()), focusedFrame);

    const CommandResult quit = app.command({QStringLiteral("--quit")});
    EXPECT_TRUE(quit.succeeded()) << quit.describe();
    EXPECT_TRUE(app.waitForExit(15000));
    endProcess(viewer);
}

}  // namespace
}  // namespace vertavo::testing
