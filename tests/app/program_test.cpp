// The real vertavo program, seen from outside: launched on an X server, a session bus and home
// folders of the test's own, driven through its command line and its windows.
#include <signal.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "app/desktop_session.h"
#include "app/program_files.h"
#include "app/vertavo_process.h"
#include "platform/private_bus.h"

namespace vertavo::testing {
namespace {

const QString kWelcomeTitle = QStringLiteral("Welcome to Vertavo");
const QString kBusName = QStringLiteral("org.vertavo.Vertavo");

// Fixture shared by the tests here. SetUp starts the private desktop. A test then puts any files
// or services in place that the program must find at its start, calls launch(), and talks to the
// instance through the command line, the bus and the X server. Starting the program is left to the
// tests because some need a data file, a portal or a window manager beforehand, and some check
// what happens when no instance runs at all.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString error = desktop.start();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a desktop that did not start.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // Launches the instance and waits until it answers on the command line.
    void launch(const QProcessEnvironment& extra = {}) {
        const QString error = app.launch(extra);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The predicate accepts whatever status arrives, so this waits for the first answer and
        // not for a particular state. Windows may still be missing when it returns, which is why
        // the tests poll for them separately.
        ASSERT_TRUE(app.waitForStatus([](const QJsonObject&) { return true; }, 20000))
            << "the instance never answered --status; it printed: " << app.output().toStdString();
    }

    // Looks the window up afresh on each call, by process and title, so a caller sees the present
    // geometry and id. It is empty while no such window is visible; dereference it after a poll
    // has found one.
    std::optional<XWindow> welcomeWindow() const {
        return desktop.x().visibleWindow(app.pid(), kWelcomeTitle);
    }

    // The order of these two matters: app is built from desktop, and as the later member it is
    // destroyed first, while the desktop it refers to still exists.
    DesktopSession desktop;
    VertavoProcess app{desktop};
};

TEST_F(ProgramTest, FirstLaunchShowsTheWelcomeWindowCentredAndWritesADefaultFile) {
    ASSERT_FALSE(QFile::exists(desktop.dataFile()));
    launch();

    // The command line can answer before the window is on the screen, so its appearance is polled
    // for.
    ASSERT_TRUE(pollUntil([&] { return welcomeWindow().has_value(); }, 15000))
        << app.output().toStdString();
    const XWindow window = *welcomeWindow();
    // As tall as its tallest step (the camera steps need more than 640), within the screen.
    const QSize screen = desktop.x().screenSize();
    EXPECT_EQ(window.geometry.width(), 520);
    EXPECT_GT(window.geometry.height(), 640);
    EXPECT_LE(window.geometry.height(), screen.height() - 40);
    // The tolerance of 1 absorbs rounding when the free space is odd: on a screen 1281 wide the
    // exact position is 380.5, and a window at 380 or 381 passes.
    EXPECT_NEAR(window.geometry.x(), (screen.width() - 520) / 2.0, 1);
    EXPECT_NEAR(window.geometry.y(), (screen.height() - window.geometry.height()) / 2.0, 1);
    EXPECT_FALSE(window.frameless()) << "the welcome window is an ordinary window";

    const std::optional<QJsonObject> data = readJsonFile(desktop.dataFile());
    ASSERT_TRUE(data) << "no readable data file at " << desktop.dataFile().toStdString();
    const QJsonObject settings = data->value(QStringLiteral("settings")).toObject();
    // number() gives an optional, so a missing key or one of another type compares unequal to 0.5
    // and fails the check like a wrong value would.
    EXPECT_EQ(number(settings, "sampleInterval"), 0.5);
    EXPECT_EQ(number(settings, "consecutiveBadSamplesThreshold"), 2.0);
    EXPECT_EQ(number(settings, "slouchTolerance"), 0.18);
    EXPECT_EQ(number(settings, "nudgeCooldown"), 90.0);
    // Comparing QJsonValues checks the type too. A missing key yields an undefined value, which
    // differs from false, whereas toBool() would turn it into false and hide the gap.
    EXPECT_EQ(data->value(QStringLiteral("onboardingComplete")), QJsonValue(false));
    EXPECT_EQ(data->value(QStringLiteral("monitoringEnabled")), QJsonValue(false));
    EXPECT_FALSE(data->contains(QStringLiteral("calibration")));
    EXPECT_EQ(data->value(QStringLiteral("days")).toArray().size(), 0);
}

TEST_F(ProgramTest, UnderAWindowManagerTheWindowsOpenCentredAndWholeOnTheScreen) {
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("xfwm4"));
    if (manager.isEmpty()) {
        GTEST_SKIP() << "xfwm4 is missing: run scripts/setup";
    }
    QProcess xfwm;
    xfwm.setProcessEnvironment(desktop.environment());
    xfwm.setProcessChannelMode(QProcess::MergedChannels);
    dieWithParent(xfwm);
    xfwm.start(manager, {QStringLiteral("--compositor=off")});
    // By X convention a window manager owns the selection WM_S0 while it manages screen 0. Waiting
    // for that before launch() means the program's first window is already placed and framed by
    // the manager.
    if (!pollUntil([&] { return desktop.x().selectionOwned("WM_S0"); }, 10000, 20)) {
        endProcess(xfwm);
        GTEST_SKIP() << "xfwm4 did not start: " << xfwm.readAll().toStdString();
    }
    launch();
    const QSize screen = desktop.x().screenSize();
    // Centred as far as the manager's frame allows (its title bar sits above the content).
    const auto expectCentred = [&](const QRect& window, const char* name) {
        // The slack is wider vertically because a title bar pushes the content down: on a screen
        // 800 high the content's centre may lie from 360 to 440. Being off centre is tolerated,
        // but reaching past a screen edge is not, as the last check shows.
        EXPECT_NEAR(window.center().x(), screen.width() / 2.0, 16) << name;
        EXPECT_NEAR(window.center().y(), screen.height() / 2.0, 40) << name;
        EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(window)) << name;
    };
    ASSERT_TRUE(pollUntil([&] { return welcomeWindow().has_value(); }, 15000))
        << app.output().toStdString();
    const QRect welcome = welcomeWindow()->geometry;
    EXPECT_GT(welcome.height(), 640) << "the camera steps fit without scrolling";
    expectCentred(welcome, "welcome");

    const CommandResult settings = app.command({QStringLiteral("--settings")});
    EXPECT_TRUE(settings.succeeded()) << settings.err.toStdString();
    std::optional<XWindow> window;
    // The poll stores what it found, so the size and position checked below come from the very
    // sighting that ended the wait.
    ASSERT_TRUE(pollUntil(
        [&] {
            window = desktop.x().visibleWindow(app.pid(), QStringLiteral("Vertavo Settings"));
            return window.has_value();
        },
        10000));
    EXPECT_EQ(window->geometry.size(), QSize(620, 630));
    expectCentred(window->geometry, "settings");
    endProcess(xfwm);
}

TEST_F(ProgramTest, EveryWindowFollowsThePortalsColourSchemeLive) {
    // A settings portal on the desktop's bus that says light, then tells of changes.
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    FakeServices portal(desktop.busAddress(), QStringLiteral("fake-portal"));
    // The portal has to be on the bus before launch(), so that the program finds the light scheme
    // when it first asks. The handler captures settingsInterface by reference, which works because
    // that string is declared before portal and outlives it.
    ASSERT_TRUE(portal.add(
        QStringLiteral("org.freedesktop.portal.Desktop"), path,
        std::make_shared<FakeObject>([&](const QDBusMessage& call) {
            // This one question gets an answer. Other calls, including ReadOne and Read for
            // another key, fall through to the NotFound error.
            if (call.interface() == settingsInterface && call.member() == QStringLiteral("Read") &&
                call.arguments().size() == 2 &&
                call.arguments()[1].toString() == QStringLiteral("color-scheme")) {
                // The scheme is an unsigned 2, for light, wrapped twice: the portal's Read returns
                // a variant that itself holds a variant. The change signal below wraps its value
                // once, so the two must not be made alike.
                const QVariant light = QVariant::fromValue(QDBusVariant(QVariant::fromValue(2U)));
                return call.createReply(QVariant::fromValue(QDBusVariant(light)));
            }
            return call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found"));
        })));
    // Announces a new scheme by signal alone. The handler above goes on answering 2 to Read, so a
    // window that turns dark after tell(1) must have taken the value from the signal.
    const auto tell = [&](uint scheme) {
        ASSERT_TRUE(portal.emitSignal(
            path, settingsInterface, QStringLiteral("SettingChanged"),
            {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
             QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)))}));
    };
    launch();
    ASSERT_TRUE(pollUntil([&] { return welcomeWindow().has_value(); }, 15000));
    const CommandResult settings = app.command({QStringLiteral("--settings")});
    ASSERT_TRUE(settings.succeeded()) << settings.err.toStdString();
    std::optional<XWindow> settingsWindow;
    ASSERT_TRUE(pollUntil(
        [&] {
            settingsWindow =
                desktop.x().visibleWindow(app.pid(), QStringLiteral("Vertavo Settings"));
            return settingsWindow.has_value();
        },
        10000));
    // A spot of plain window background in each (the settings window's lies beside its tabs).
    const QPoint inWelcome = welcomeWindow()->geometry.topLeft() + QPoint(8, 8);
    // Both spots are fixed screen positions computed once, so the windows have to stay where they
    // are for the rest of the test.
    const QPoint inSettings = settingsWindow->geometry.topLeft() + QPoint(8, 200);
    // Waits up to 5 seconds for the spot to be on the wanted side of 0.5: a lightness of 0.2
    // satisfies dark = true, 0.9 satisfies dark = false. A spot that cannot be read counts as
    // neither and the poll goes on.
    const auto schemeShown = [&](const QPoint& spot, bool dark) {
        return pollUntil(
            [&] {
                const std::optional<double> shown = desktop.x().lightnessAt(spot);
                return shown && (*shown < 0.5) == dark;
            },
            5000);
    };
    // The light start has to be established first; without it, windows that were dark from the
    // beginning would pass the next step.
    EXPECT_TRUE(schemeShown(inWelcome, false));
    EXPECT_TRUE(schemeShown(inSettings, false));
    tell(1);
    EXPECT_TRUE(schemeShown(inWelcome, true)) << "the welcome window turns dark";
    EXPECT_TRUE(schemeShown(inSettings, true)) << "the settings window turns dark";
    // Going back to light shows that the windows keep listening after the first change.
    tell(2);
    EXPECT_TRUE(schemeShown(inWelcome, false));
    EXPECT_TRUE(schemeShown(inSettings, false));
}

TEST_F(ProgramTest, StatusAnswersWithEveryFieldAndFollowsACommand) {
    launch();
    std::optional<QJsonObject> status = app.status();
    ASSERT_TRUE(status);
    // This refers into status, so the reads through s must come before status is assigned again
    // further down.
    const QJsonObject& s = *status;
    EXPECT_EQ(s.value(QStringLiteral("state")).toString(), QStringLiteral("needsCalibration"));
    EXPECT_EQ(s.value(QStringLiteral("isRunning")), QJsonValue(false));
    EXPECT_EQ(s.value(QStringLiteral("pauseReasons")), QJsonValue(QJsonArray()));
    EXPECT_EQ(s.value(QStringLiteral("statusTitle")).toString(),
              QStringLiteral("Ready when you are"));
    EXPECT_EQ(s.value(QStringLiteral("statusDetail")).toString(),
              QStringLiteral("Start a session to check your posture on this computer."));
    EXPECT_EQ(s.value(QStringLiteral("isCalibrated")), QJsonValue(false));
    EXPECT_EQ(number(s, "calibrationProgress"), 0.0);
    EXPECT_EQ(s.value(QStringLiteral("cameraReady")), QJsonValue(false));
    // The absence of an error is reported as a null under a key that is present, so readers of the
    // status can rely on finding the field.
    EXPECT_TRUE(s.contains(QStringLiteral("cameraError")));
    EXPECT_TRUE(s.value(QStringLiteral("cameraError")).isNull());
    EXPECT_EQ(s.value(QStringLiteral("onboardingComplete")), QJsonValue(false));
    const QJsonObject today = s.value(QStringLiteral("today")).toObject();
    EXPECT_EQ(number(today, "goodSeconds"), 0.0);
    EXPECT_EQ(number(today, "slouchSeconds"), 0.0);
    EXPECT_EQ(number(today, "nudges"), 0.0);
    // With 0 good and 0 slouching seconds there is no share to compute, so the field is expected
    // to be null and not 0.
    EXPECT_TRUE(today.contains(QStringLiteral("uprightPercent")));
    EXPECT_TRUE(today.value(QStringLiteral("uprightPercent")).isNull());

    const CommandResult pause = app.command({QStringLiteral("--toggle-pause")});
    ASSERT_TRUE(pause.succeeded()) << pause.describe();
    // The status is read once, without polling: the pause must already be in force when the
    // command returns.
    status = app.status();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->value(QStringLiteral("pauseReasons")),
              QJsonValue(QJsonArray{QStringLiteral("You paused")}));
    EXPECT_EQ(status->value(QStringLiteral("statusTitle")).toString(),
              QStringLiteral("Paused · You paused"));
}

TEST_F(ProgramTest, SecondLaunchHandsOverAndTheWelcomeWindowComesBack) {
    launch();
    ASSERT_TRUE(pollUntil([&] { return welcomeWindow().has_value(); }, 15000));
    // Closing the window must leave the process running, since the second start needs an instance
    // to hand over to.
    desktop.x().requestClose(welcomeWindow()->id);
    ASSERT_TRUE(pollUntil([&] { return !welcomeWindow().has_value(); }, 5000))
        << "the welcome window did not close";

    // A generous bound: it only catches a second instance that stays. The second start's own
    // camera setting, unusable here, is not its business: the running instance has a camera.
    QProcessEnvironment unusableCamera;
    unusableCamera.insert(QStringLiteral("VERTAVO_CAMERA"), desktop.scratchPath("missing.mp4"));
    // An empty argument list is a plain start of the program. With an instance running it is
    // expected to exit successfully by itself, within the 10 seconds.
    const CommandResult second = app.command({}, 10000, unusableCamera);
    EXPECT_TRUE(second.succeeded()) << second.describe();
    EXPECT_TRUE(pollUntil([&] { return welcomeWindow().has_value(); }, 5000))
        << "the running instance did not show the welcome window again";
    EXPECT_TRUE(app.running());
    // The name on the bus must still belong to the first process, which rules out that the second
    // start took over and showed its own window.
    EXPECT_EQ(desktop.bus().interface()->servicePid(kBusName).value(),
              static_cast<uint>(app.pid()));
}

// One way for the data file to be unusable. The name also becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct DamageCase {
    const char* name;
    QByteArray bytes;
};

// GoogleTest finds this overload through the type's namespace and prints the short name in place
// of the struct's raw bytes.
void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedFileTest : public ProgramTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, IsBackedUpBesideItAndReplacedByADefaultOne) {
    const QByteArray damaged = GetParam().bytes;
    ASSERT_TRUE(writeFile(desktop.dataFile(), damaged));
    // The stamp in the backup's name is compared in whole seconds, with the clock read on both
    // sides of the launch. A launch at 1000.9 with the backup made at 1001.2 gives before = 1000
    // and stamp = 1001, and after is at least 1001.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    launch();
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QDir folder(desktop.dataFolder());
    const QStringList backups =
        folder.entryList({QStringLiteral("data-unreadable-*.json")}, QDir::Files);
    // Exactly one backup is required, and the check is fatal because at(0) below needs an entry.
    ASSERT_EQ(backups.size(), 1) << backups.join(QLatin1Char(' ')).toStdString();
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("^data-unreadable-(\\d+)\\.json$")).match(backups.at(0));
    ASSERT_TRUE(name.hasMatch()) << backups.at(0).toStdString();
    const qint64 stamp = name.captured(1).toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // The backup must match byte for byte, so the user's damaged data can still be rescued by
    // hand.
    EXPECT_EQ(readFile(folder.filePath(backups.at(0))), damaged);

    const std::optional<QJsonObject> replaced = readJsonFile(desktop.dataFile());
    ASSERT_TRUE(replaced) << "data.json was not replaced by a readable file";
    EXPECT_TRUE(replaced->value(QStringLiteral("settings")).isObject());
    // The WrongType case stores true here, so false shows that even well-formed parts of a damaged
    // file are dropped.
    EXPECT_EQ(replaced->value(QStringLiteral("onboardingComplete")), QJsonValue(false));
    // Nothing of the damaged file is taken over: this is a first run again.
    EXPECT_TRUE(pollUntil([&] { return welcomeWindow().has_value(); }, 15000));
}

// The three cases fail at different depths: text that does not parse, an object whose
// sampleInterval is a string where a number belongs, and valid JSON whose top level is an array.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFileTest,
    ::testing::Values(DamageCase{"TruncatedJson", "{\"settings\": {\"sampleInterval\": 0.5"},
                      DamageCase{"WrongType",
                                 "{\"settings\": {\"sampleInterval\": \"fast\"}, "
                                 "\"onboardingComplete\": true, \"days\": []}"},
                      DamageCase{"NotAnObject", "[1, 2, 3]"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// One way to end the program: a signal sent to the process, or the quit command when signal is 0.
struct EndingCase {
    const char* name;
    int signal;  // 0: "--quit" on the command line
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class EndingTest : public ProgramTest, public ::testing::WithParamInterface<EndingCase> {};

// The three endings must give the same result: the running state is saved and the exit code is 0.
// The stored file says that monitoring is off, the test then starts it, and the file must say on
// after the exit.
TEST_P(EndingTest, SavesTheStateAndExitsZero) {
    QJsonObject stored = dataFileObject(QJsonObject(), /*onboardingComplete=*/true,
                                        /*monitoringEnabled=*/false);
    ASSERT_TRUE(writeJsonFile(desktop.dataFile(), stored));
    const QString frames = desktop.scratchPath(QStringLiteral("grey"));
    ASSERT_TRUE(writeGreyFrames(frames, 30));
    QProcessEnvironment camera;
    camera.insert(QStringLiteral("VERTAVO_CAMERA"), frames);
    camera.insert(QStringLiteral("VERTAVO_CAMERA_FPS"), QStringLiteral("2"));
    launch(camera);

    const CommandResult start = app.command({QStringLiteral("--start")});
    ASSERT_TRUE(start.succeeded()) << start.describe();
    const auto running = app.waitForStatus(
        [](const QJsonObject& s) { return s.value(QStringLiteral("isRunning")).toBool(); }, 10000);
    ASSERT_TRUE(running && running->value(QStringLiteral("isRunning")).toBool());
    // Put the file back as it was, so what it holds afterwards is what the ending wrote.
    ASSERT_TRUE(writeJsonFile(desktop.dataFile(), stored));

    if (GetParam().signal != 0) {
        app.signal(GetParam().signal);
    } else {
        const CommandResult quit = app.command({QStringLiteral("--quit")});
        EXPECT_TRUE(quit.succeeded()) << quit.describe();
    }
    ASSERT_TRUE(app.waitForExit(15000)) << "still running";
    // A process killed by an unhandled SIGTERM or SIGINT would be reported as CrashExit, so
    // NormalExit shows that the program caught the signal and left by itself.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.output().toStdString();
    EXPECT_EQ(app.exitCode(), 0) << app.output().toStdString();

    const std::optional<QJsonObject> saved = readJsonFile(desktop.dataFile());
    ASSERT_TRUE(saved);
    // The file was put back to false while monitoring ran, so true must come from a later write.
    EXPECT_EQ(saved->value(QStringLiteral("monitoringEnabled")), QJsonValue(true));
    EXPECT_EQ(saved->value(QStringLiteral("onboardingComplete")), QJsonValue(true));
}

INSTANTIATE_TEST_SUITE_P(Ending, EndingTest,
                         ::testing::Values(EndingCase{"Sigterm", SIGTERM},
                                           EndingCase{"Sigint", SIGINT},
                                           EndingCase{"QuitCommand", 0}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                             return std::string(info.param.name);
                         });

// launch() is deliberately not called here. After all the commands have run, the bus name, the
// data file and the visible windows are checked together, since one command that started an
// instance would leave such a trace.
TEST_F(ProgramTest, CommandsWithoutAnInstanceExitOneWithAMessageAndStartNothing) {
    for (const char* command : {"--status", "--start", "--stop", "--toggle-pause", "--resume",
                                "--calibrate", "--settings", "--welcome", "--quit"}) {
        SCOPED_TRACE(command);
        const CommandResult result = app.command({QString::fromLatin1(command)}, 10000);
        // Asserted first, because the exit code of a command that ran into its time limit says
        // nothing.
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1) << result.describe();
        const QString message = result.err.trimmed();
        EXPECT_FALSE(message.isEmpty()) << result.describe();
        // trimmed() has removed the final line break, so a break that is left means more than one
        // line.
        EXPECT_FALSE(message.contains(QLatin1Char('\n'))) << result.describe();
        EXPECT_TRUE(result.out.isEmpty()) << result.describe();
    }
    EXPECT_FALSE(desktop.bus().interface()->isServiceRegistered(kBusName).value());
    EXPECT_FALSE(QFile::exists(desktop.dataFile()));
    for (const XWindow& window : desktop.x().windows()) {
        // Windows may exist on the X server without being shown; just the viewable ones count as
        // an appearance.
        EXPECT_FALSE(window.viewable) << "a window appeared: " << window.title.toStdString();
    }
}

// A camera file that cannot be used ends the start with one line and leaves nothing behind.
TEST_F(ProgramTest, AnUnusableCameraFileFailsWithOneLine) {
    QProcessEnvironment camera;
    camera.insert(QStringLiteral("VERTAVO_CAMERA"), desktop.scratchPath("missing.mp4"));
    // The same setting is harmless in the second-launch test, where a running instance takes over.
    // Here this start has to open the camera itself, so it must fail, with exit code 2 to tell it
    // from the 1 of a command that finds no instance.
    const CommandResult result = app.command({}, 10000, camera);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << result.describe();
    const QString message = result.err.trimmed();
    EXPECT_TRUE(message.startsWith(QStringLiteral("vertavo: VERTAVO_CAMERA"))) << result.describe();
    EXPECT_FALSE(message.contains(QLatin1Char('\n'))) << result.describe();
    EXPECT_FALSE(desktop.bus().interface()->isServiceRegistered(kBusName).value());
}

}  // namespace
}  // namespace vertavo::testing
