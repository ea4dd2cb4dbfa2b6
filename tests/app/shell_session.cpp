/*
 * Runs a private GNOME Shell or Plasma desktop without a screen, on its own D-Bus buses and in a
 * temporary folder, and lets tests drive and inspect it. start() prepares folders, buses, the
 * shell and a bus monitor in that order, since each step uses what the earlier ones recorded:
 * addresses, displays and the authority file. Queries then go through JavaScript run inside the
 * shell, whose results come back as JSON or through the compositor's log. Errors are returned as
 * text, empty for success. stop() takes the parts down in reverse, and one session per shell is
 * shared between tests.
 */
#include "app/shell_session.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "app/program_files.h"
#include "platform/private_bus.h"

// Built only where libwayland-dev and plasma-wayland-protocols are installed.
#ifndef VERTAVO_FAKE_INPUT
#define VERTAVO_FAKE_INPUT ""
#endif

namespace vertavo::testing {
namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kAppIndicatorExtension = QStringLiteral("ubuntu-appindicators@ubuntu.com");
const QString kTestExtension = QStringLiteral("vertavo-tests@vertavo.org");
// Used for every readiness wait on a shell, so a GNOME start, which waits twice, can take up to
// two minutes before it gives up.
constexpr int kReadyTimeoutMs = 60000;

// Whether a StatusNotifierItem host has registered with the watcher.
bool hostRegistered(const QDBusConnection& bus) {
    // The property is read with a plain Get message and a limit of 2 seconds. With no watcher on
    // the bus, or no answer in time, the reply is invalid and the result is false, so callers can
    // poll this while the shell is still starting.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
    return reply.isValid() && reply.value().variant().toBool();
}

// Plasma's panel configuration, tied together by ids. Containment 2 is the panel, and
// startPlasma() sets the thickness of "Panel 2" to match. Applet 7 in it is the tray, whose
// contents live in containment 8 through SystrayContainmentId. AppletOrder puts the spacer 3
// first, which pushes the notifications 10, the tray 7 and the clock 14 to the right end. Changing
// an id means changing it in all these places.
constexpr const char* kPlasmaLayout = R"([Containments][2]
formfactor=2
immutability=1
lastScreen=0
location=4
plugin=org.kde.panel
wallpaperplugin=org.kde.image

[Containments][2][Applets][3]
immutability=1
plugin=org.kde.plasma.panelspacer

[Containments][2][Applets][10]
immutability=1
plugin=org.kde.plasma.notifications

[Containments][2][Applets][7]
immutability=1
plugin=org.kde.plasma.systemtray

[Containments][2][Applets][7][Configuration]
SystrayContainmentId=8

[Containments][2][Applets][14]
immutability=1
plugin=org.kde.plasma.digitalclock

[Containments][2][General]
AppletOrder=3;10;7;14

[Containments][8]
formfactor=2
immutability=1
lastScreen=0
location=4
plugin=org.kde.plasma.private.systemtray
wallpaperplugin=org.kde.image

[Containments][8][General]
extraItems=
knownItems=org.kde.plasma.battery,org.kde.plasma.keyboardlayout,org.kde.plasma.manage-inputmethod,org.kde.plasma.mediacontroller,org.kde.plasma.devicenotifier,org.kde.plasma.clipboard,org.kde.plasma.notifications
)";

// Signals a child's whole process group: it was made the leader of its own, and what it
// started (Xwayland, plasmashell, the services a bus started) stays in it.
void signalGroup(const QProcess& process, int number) {
    // processId() is 0 once the process has ended, and kill() with 0 would signal the test
    // program's own group, hence the check.
    const qint64 pid = process.processId();
    if (pid > 0) {
        ::kill(-static_cast<pid_t>(pid), number);
    }
}

// Signal 0 delivers nothing and only asks whether the group still has a member that can be
// signalled. A pid of 0 or less counts as not alive, for the same reason as in signalGroup().
bool groupAlive(qint64 pid) {
    return pid > 0 && ::kill(-static_cast<pid_t>(pid), 0) == 0;
}

// Ends a child and its group: SIGTERM, SIGKILL after `graceMs`. Returns false when it had to
// kill.
bool endGroup(QProcess& process, int graceMs) {
    // Read before the wait, because QProcess forgets the pid when the process ends, and the group,
    // which has the same number, may outlive its leader.
    const qint64 pid = process.processId();
    if (process.state() != QProcess::NotRunning) {
        // This asks the leader alone, which gives it the chance to end its own children in order.
        // The group is signalled directly only if the leader overstays or leaves something behind.
        process.terminate();
        if (!process.waitForFinished(graceMs)) {
            // The leader did not end in time, so the whole group is killed at once. The second
            // wait collects the leader, and the result is false even though it is gone now.
            signalGroup(process, SIGKILL);
            process.waitForFinished(graceMs);
            return false;
        }
    }
    // What the leader left behind in its group.
    if (groupAlive(pid)) {
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
        // The remaining members get a grace period of their own, so the call can take up to about
        // twice graceMs. They are not children of QProcess, so their end has to be polled: there
        // is no signal or wait for them here.
        const QDeadlineTimer deadline(graceMs);
        while (groupAlive(pid) && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        if (groupAlive(pid)) {
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
            return false;
        }
    }
    return true;
}

// Builds a rectangle from the x, y, w and h the shell scripts return. Shells may give fractions,
// so the values are rounded one by one: x 10.6 becomes 11. A missing key counts as 0, and the
// callers that must tell a real place from none test isEmpty() afterwards.
QRect rectFrom(const QJsonObject& o) {
    return QRect(qRound(o.value(QStringLiteral("x")).toDouble()),
                 qRound(o.value(QStringLiteral("y")).toDouble()),
                 qRound(o.value(QStringLiteral("w")).toDouble()),
                 qRound(o.value(QStringLiteral("h")).toDouble()));
}

// Turns text into a quoted JavaScript literal. QJsonDocument writes only arrays and objects, so
// the text is wrapped in an array and the brackets are cut off: say "hi" becomes ["say \"hi\""]
// and then "say \"hi\"", quotes and backslashes escaped.
QString jsString(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// GNOME's JavaScript for the tests' pointer: one virtual pointer kept for the session.
QString gnomePointerScript(QPoint point, int button, int clicks) {
    // The device is stored on globalThis, so later scripts move the same pointer instead of adding
    // one per call. With clicks 0 the loop is not entered and the script is a plain motion, which
    // is how movePointer() uses it. For each click, press and release follow at once. The final
    // true gives Eval a value to return.
    return QStringLiteral(
               "(() => { const C = imports.gi.Clutter; const G = imports.gi.GLib;"
               " if (!globalThis.vertavoTestPointer) globalThis.vertavoTestPointer ="
               " C.get_default_backend().get_default_seat()"
               ".create_virtual_device(C.InputDeviceType.POINTER_DEVICE);"
               " const p = globalThis.vertavoTestPointer;"
               " p.notify_absolute_motion(G.get_monotonic_time(), %1, %2);"
               " for (let i = 0; i < %4; ++i) {"
               " p.notify_button(G.get_monotonic_time(), %3, C.ButtonState.PRESSED);"
               " p.notify_button(G.get_monotonic_time(), %3, C.ButtonState.RELEASED); }"
               " return true; })()")
        .arg(point.x())
        .arg(point.y())
        .arg(button)
        .arg(clicks);
}

}  // namespace

// GoogleTest finds this by its name and argument type and prints the shell's name in failures,
// where it would otherwise print the raw value.
void PrintTo(Shell shell, std::ostream* out) {
    *out << shellName(shell);
}

// These names become part of the parameterised tests' names through shellTestName(), and
// GoogleTest accepts only letters, digits and underscores there, so a new shell needs a name
// without dashes or spaces.
std::string shellName(Shell shell) {
    switch (shell) {
        case Shell::gnome:
            return "Gnome";
        case Shell::gnomeWithAppIndicator:
            return "GnomeWithAppIndicator";
        case Shell::plasma:
            return "Plasma";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that
    // compilers can warn when a new shell is not handled.
    return "?";
}

// One line per window, for failure messages. Flags are written when they differ from the ordinary
// case, so a focused, managed Wayland window reads: "Title" normal pid 42 at 0,0 320x400 focused
// wayland. Each line starts with a newline, so the text can follow a message directly, and an
// empty list gives empty text.
std::string describe(const std::vector<ShellWindow>& windows) {
    std::string text;
    for (const ShellWindow& w : windows) {
        text += "\n  \"" + w.title.toStdString() + "\" " + w.type.toStdString() + " pid " +
                std::to_string(w.pid) + " at " + std::to_string(w.geometry.x()) + "," +
                std::to_string(w.geometry.y()) + " " + std::to_string(w.geometry.width()) + "x" +
                std::to_string(w.geometry.height()) + (w.focused ? " focused" : "") +
                (w.above ? " above" : "") + (w.inTaskbar ? " in-taskbar" : "") +
                (w.managed ? "" : " unmanaged") + (w.x11 ? " x11" : " wayland") +
                (w.visible ? "" : " hidden");
    }
    return text;
}

std::string shellTestName(const ::testing::TestParamInfo<Shell>& info) {
    return shellName(info.param);
}

// The random part keeps the connection names of several sessions apart, because Qt looks
// connections up by name in one table for the process and sharedShell() may hold one session per
// shell at the same time.
ShellSession::ShellSession()
    : connectionName_(QStringLiteral("vertavo-shell-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Covers a session that was not stopped by hand. After an earlier stop() this finds nothing left
// to end. The problem text is dropped here, so a test that cares about a clean end must call
// stop() itself.
ShellSession::~ShellSession() {
    stop();
}

std::unique_ptr<QProcess> ShellSession::spawn(const QString& program, const QStringList& arguments,
                                              const QProcessEnvironment& env) const {
    // The modifier runs in the child between fork and exec, so it may call only async-signal-safe
    // functions: no allocation and no Qt. setpgid(0, 0) makes the group's number equal to the
    // child's pid, which signalGroup() and endGroup() rely on. The kernel sends the death signal
    // when the thread that forked ends, so sessions should be started from a thread that lives as
    // long as they do.
    auto process = std::make_unique<QProcess>();
    // A process group of its own, so stop() reaches everything it starts; and it dies with
    // the test process.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process->setProcessEnvironment(env);
    // Standard error joins standard output, so the compositor's messages arrive in one stream in
    // the order they were written, which log() and the searches in it depend on.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(program);
    process->setArguments(arguments);
    // start() returns before the program is known to run, so the callers wait for the start or for
    // its output.
    process->start();
    return process;
}

QString ShellSession::prepareFolders() {
    // The temporary folder is the root of everything the session writes. When it could not be made
    // there is nothing to build on, so this is checked first.
    if (!root_.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    // baseEnvironment() points HOME and the XDG variables at these folders. The two bus folders
    // take the buses' files, bin the copied KWin and its start script, and scratch the script and
    // picture files of later calls.
    for (const char* folder :
         {"home", "data", "config", "cache", "state", "scratch", "bus", "system-bus", "bin"}) {
        QDir().mkpath(path(QString::fromLatin1(folder)));
    }
    // The runtime folder must be private to the user, or Qt and the shells refuse it.
    QDir().mkpath(path(QStringLiteral("runtime")));
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Sound plays into the null device: there is no sound card here.
    if (!writeFile(path(QStringLiteral("home/.asoundrc")), "pcm.!default { type null }\n")) {
        return QStringLiteral("cannot write .asoundrc");
    }
    return {};
}

// The environment for what belongs to the session, built anew on each call. It already holds a bus
// address once startBuses() has recorded it, but not the displays, which environment() adds later.
// shell_ must be set before, since it decides the desktop variables.
QProcessEnvironment ShellSession::baseEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Whatever ties a program to the desktop the tests run in has to go, or a session program
    // could open its windows on that display or talk to its buses. The camera variables go too, so
    // that a setting from outside does not change what the tested program does.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP",
          "DESKTOP_SESSION", "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP", "QT_QPA_PLATFORM",
          "QT_QPA_PLATFORMTHEME", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_SETUP_DISPLAY",
          "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "VERTAVO_CAMERA",
          "VERTAVO_CAMERA_FPS"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    if (shell_ == Shell::plasma) {
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        env.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
        env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    } else {
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    }
    if (!busAddress_.isEmpty()) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    }
    if (!systemBusAddress_.isEmpty()) {
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBusAddress_);
    }
    return env;
}

// The environment for programs started inside the running session. It needs the display names that
// startGnome() or startPlasma() found, so it is complete only after start() succeeded.
// NO_AT_BRIDGE keeps GTK programs from connecting to the accessibility bus.
QProcessEnvironment ShellSession::environment() const {
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_);
    // Without an authority file the variable stays unset, because baseEnvironment() has removed
    // the outer one. An empty value would name a file that does not exist.
    if (!xauthority_.isEmpty()) {
        env.insert(QStringLiteral("XAUTHORITY"), xauthority_);
    }
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("ASAN_OPTIONS"))) {
        // Leak reports at exit would turn every clean exit of a sanitizer build into a failure.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    } else if (hasTray()) {
        // Qt never frees the menu it exports for a StatusNotifierItem host, nor its items, which
        // no suppression by library can reach; without a tray the program keeps its leak check.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }
    return env;
}

// Starts two private dbus-daemon processes and records their addresses. The loop works through
// pointers to the members, so each round fills in what the next call of baseEnvironment() reads.
// The system bus comes first for that reason: the session bus, and the services it starts, then
// inherit its address.
QString ShellSession::startBuses() {
    struct Bus {
        const char* type;
        const char* folder;
        bool activating;
        std::unique_ptr<QProcess>* process;
        QString* address;
    };
    for (const Bus& bus : {Bus{"system", "system-bus", false, &systemBus_, &systemBusAddress_},
                           Bus{"session", "bus", true, &sessionBus_, &busAddress_}}) {
        const QString config = path(QString::fromLatin1(bus.type) + QStringLiteral(".conf"));
        if (!writeFile(
                config,
                busConfig(QString::fromLatin1(bus.type), path(QString::fromLatin1(bus.folder)),
                          bus.activating ? QStringLiteral("  <standard_session_servicedirs/>\n")
                                         : QString())
                    .toUtf8())) {
            return QStringLiteral("cannot write the bus configuration");
        }
        // The session bus starts the desktop's services with the session's environment.
        *bus.process = spawn(QStringLiteral("dbus-daemon"),
                             {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")},
                             baseEnvironment());
        (*bus.process)->setProcessChannelMode(QProcess::SeparateChannels);
        if (!(*bus.process)->waitForStarted(10000)) {
            return QStringLiteral("dbus-daemon did not start");
        }
        *bus.address = firstLine(**bus.process, 10000);
        // The printed address shows that the daemon is listening, so it is waited for before
        // anything connects. An empty line means it ended or stayed silent for 10 seconds.
        if (bus.address->isEmpty()) {
            return QStringLiteral("dbus-daemon printed no address: ") +
                   QString::fromLocal8Bit((*bus.process)->readAllStandardError()).trimmed();
        }
    }
    // Opened under the session's own name instead of QDBusConnection::sessionBus(), which would
    // give the bus of the desktop the tests run in. bus() finds this connection again by the name.
    if (!QDBusConnection::connectToBus(busAddress_, connectionName_).isConnected()) {
        return QStringLiteral("cannot connect to the session bus");
    }
    return {};
}

QDBusConnection ShellSession::bus() const {
    return QDBusConnection(connectionName_);
}

// Runs the steps until one fails and returns its reason. A failed start leaves the finished steps
// in place, so the log and the processes are still there, and the caller or the destructor calls
// stop(). The kind of shell is stored first, because the environment and the later steps branch on
// it.
QString ShellSession::start(Shell shell) {
    shell_ = shell;
    appIndicator_ = shell == Shell::gnomeWithAppIndicator;
    QString error = prepareFolders();
    if (error.isEmpty()) {
        error = startBuses();
    }
    if (error.isEmpty()) {
        error = shell == Shell::plasma ? startPlasma() : startGnome();
    }
    // The monitor comes last and cannot make the start fail. Notifications sent while the shell
    // was starting are therefore not in notifications().
    if (error.isEmpty()) {
        startMonitor();
    }
    return error;
}

// Moves what the compositor has printed since the last call into log_ and returns the whole text.
// The text is only added to, so a length noted earlier stays a valid position, as kwinScript()
// needs. It also outlives the process: after stop() the log can still be read.
QString ShellSession::log() const {
    if (compositor_) {
        log_ += QString::fromLocal8Bit(compositor_->readAll());
    }
    return log_;
}

// The line of the shell's log that says why it failed: the last one that speaks of an error,
// else the last one.
QString ShellSession::shellErrorLine() const {
    // Blank lines are dropped, then the rest is searched from the end, because the last complaint
    // is usually nearest to the cause. For the lines "Starting", "Failed to open seat", "Bye" the
    // result is the second one.
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression error(
        QStringLiteral("error|fail|abort|cannot|could not|unable|fatal|denied"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (error.match(*line).hasMatch()) {
            return line->trimmed();
        }
    }
    return lines.isEmpty() ? QStringLiteral("(it printed nothing)") : lines.last().trimmed();
}

QString ShellSession::waitUntilReady(const std::function<QString()>& check, const QString& what,
                                     int timeoutMs) {
    // Calls check() until it returns no problem. The check comes before the tests for an ended
    // process and the deadline, so a shell that becomes ready in the last moment still counts. On
    // a timeout the last problem goes into the message: with 60000 ms it reads "was not ready
    // within 60 s (no panel): " and the log's line.
    QString problem;
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        problem = check();
        if (problem.isEmpty()) {
            return {};
        }
        if (!compositor_ || compositor_->state() == QProcess::NotRunning) {
            return what + QStringLiteral(" ended before it was ready: ") + shellErrorLine();
        }
        if (deadline.hasExpired()) {
            return what + QStringLiteral(" was not ready within ") +
                   QString::number(timeoutMs / 1000) + QStringLiteral(" s (") + problem +
                   QStringLiteral("): ") + shellErrorLine();
        }
        // Serves as the pause between checks and also reads: no event loop runs here, so QProcess
        // takes in the output only during such waits. Without them the compositor's pipe could
        // fill up and stop it, and the checks that search the log would see nothing new.
        compositor_->waitForReadyRead(50);
        static_cast<void>(log());
    }
}

// Installs the test extension, writes the settings, starts the shell, reads its displays from the
// log and tells them to the bus, then waits until the desktop has settled. Extension and settings
// have to be in place before the shell starts, so that it comes up with them.
QString ShellSession::startGnome() {
    const QString gnomeShell = QStandardPaths::findExecutable(QStringLiteral("gnome-shell"));
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gnomeShell.isEmpty() || gsettings.isEmpty()) {
        return QStringLiteral("gnome-shell is missing: run scripts/setup");
    }
    // The test extension, from the tests' folder into the session's own extensions.
    const QString source = QStringLiteral(VERTAVO_TEST_SHELL_DIR "/gnome-extension");
    const QString target = path(QStringLiteral("data/gnome-shell/extensions/") + kTestExtension);
    // QFile::copy() neither creates folders nor replaces a file, so the target folder is made
    // first, and a second start in the same temporary folder would fail here.
    QDir().mkpath(target);
    for (const char* file : {"metadata.json", "extension.js"}) {
        if (!QFile::copy(source + QLatin1Char('/') + QLatin1String(file),
                         target + QLatin1Char('/') + QLatin1String(file))) {
            return QStringLiteral("cannot copy the test extension from ") + source;
        }
    }
    // gsettings takes the list in GVariant text form: each name in single quotes, separated by
    // commas, in square brackets. The quotes are added here and the brackets below.
    QStringList extensions{QLatin1Char('\'') + kTestExtension + QLatin1Char('\'')};
    if (shell_ == Shell::gnomeWithAppIndicator) {
        extensions << QLatin1Char('\'') + kAppIndicatorExtension + QLatin1Char('\'');
    }
    const std::vector<QStringList> settings{
        {QStringLiteral("org.gnome.shell"), QStringLiteral("enabled-extensions"),
         QLatin1Char('[') + extensions.join(QLatin1Char(',')) + QLatin1Char(']')},
        // Still pictures and no sliding panels.
        {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
         QStringLiteral("false")},
    };
    for (const QStringList& setting : settings) {
        // The change is made by a separate program under the session's environment, so it lands in
        // the session's configuration folder and not in the user's. Each call is waited for, so
        // the settings are stored before the shell reads them.
        QProcess set;
        set.setProcessEnvironment(baseEnvironment());
        set.start(gsettings, QStringList{QStringLiteral("set")} + setting);
        if (!set.waitForFinished(20000) || set.exitCode() != 0) {
            return QStringLiteral("gsettings set ") + setting.join(QLatin1Char(' ')) +
                   QStringLiteral(" failed: ") +
                   QString::fromLocal8Bit(set.readAllStandardError()).trimmed();
        }
    }

    // Runs without graphics hardware or a seat, drawing to one virtual screen of 1280x800.
    // startPlasma() uses the same size, so positions in tests can be shared between the shells.
    compositor_ = spawn(gnomeShell,
                        {QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"),
                         QStringLiteral("1280x800"), QStringLiteral("--wayland")},
                        baseEnvironment());
    if (!compositor_->waitForStarted(10000)) {
        return QStringLiteral("gnome-shell did not start: ") + compositor_->errorString();
    }
    // The shell picks its display names itself and reports them only in its log. From a line that
    // ends in "display :1" the first pattern captures ":1", colon included, as DISPLAY needs it.
    static const QRegularExpression x11(QStringLiteral("Using public X11 display (:\\d+)"));
    static const QRegularExpression wayland(QStringLiteral("Using Wayland display name '([^']+)'"));
    QString error = waitUntilReady(
        [&]() -> QString {
            // The displays are stored once the start message and both names are in the log. Until
            // then the members stay empty, so display_ being set also means that it can be used.
            const QString text = log();
            if (!text.contains(QLatin1String("GNOME Shell started"))) {
                return QStringLiteral("no \"GNOME Shell started\"");
            }
            const auto x = x11.match(text);
            const auto w = wayland.match(text);
            if (!x.hasMatch() || !w.hasMatch()) {
                return QStringLiteral("no Xwayland or Wayland display in its log");
            }
            display_ = x.captured(1);
            waylandDisplay_ = w.captured(1);
            return {};
        },
        QStringLiteral("gnome-shell"), kReadyTimeoutMs);
    if (!error.isEmpty()) {
        return error;
    }
    // Mutter writes Xwayland's authority file into the runtime folder under a name with a random
    // ending, and the leading dot makes it hidden, hence the pattern and QDir::Hidden. When there
    // is none, xauthority_ stays empty.
    const QStringList auth =
        QDir(path(QStringLiteral("runtime")))
            .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
    if (!auth.isEmpty()) {
        xauthority_ = path(QStringLiteral("runtime/") + auth.first());
    }
    // The services the bus starts from now on find the displays.
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    // QtDBus can send a map of strings only after its type has been registered, so this must come
    // before the map is put into the message.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> displays{{QStringLiteral("DISPLAY"), display_},
                                    {QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_},
                                    {QStringLiteral("XAUTHORITY"), xauthority_}};
    update << QVariant::fromValue(displays);
    bus().call(update, QDBus::Block, 5000);

    // A second wait, now through Eval, for the state the tests begin from: no overview, no startup
    // banner, the AppIndicator host where the shell has one, and a notification server. Each unmet
    // condition returns its own text, which ends up in the timeout message.
    return waitUntilReady(
        [&]() -> QString {
            QString evalError;
            const auto state =
                gnomeEval(QStringLiteral("({overview: Main.overview.visible,"
                                         " indicator: Main.extensionManager.lookup(%1)?.state ?? 0,"
                                         " sources: Main.messageTray.getSources().length})")
                              .arg(jsString(kAppIndicatorExtension)),
                          &evalError);
            // Eval does not answer until the shell is on the bus, so a failure here is an expected
            // stage of the start and its text is kept as the reason to wait.
            if (!state) {
                return QStringLiteral("Eval: ") + evalError;
            }
            const QJsonObject s = state->toObject();
            if (s.value(QStringLiteral("overview")).toBool()) {
                return QStringLiteral("the overview is still shown");
            }
            // "Logged in as a privileged user" holds the banner slot until the first input.
            if (s.value(QStringLiteral("sources")).toInt() > 0) {
                // The sources are removed but the check still reports a problem, so the next round
                // confirms that they are gone, and a source that arrives meanwhile is removed as
                // well.
                gnomeEval(
                    QStringLiteral("Main.messageTray.getSources().forEach(s => s.destroy())"));
                return QStringLiteral("the startup banner is still shown");
            }
            if (shell_ == Shell::gnomeWithAppIndicator) {
                // ExtensionState.ENABLED
                if (s.value(QStringLiteral("indicator")).toInt() != 1) {
                    return QStringLiteral("the AppIndicator extension is not enabled");
                }
                // The extension can be enabled before its host has registered. A program that
                // looked for a tray in between would find none, so both are awaited.
                if (!hostRegistered(bus())) {
                    return QStringLiteral("no StatusNotifierItem host");
                }
            }
            if (!notificationServer()) {
                return QStringLiteral("no notification server");
            }
            return {};
        },
        QStringLiteral("gnome-shell"), kReadyTimeoutMs);
}

// Writes the session's files, starts KWin, and lets KWin start plasmashell through a script. That
// script is the only source of the display names. KWin runs with --exit-with-session, so it ends
// when plasmashell does, which stop() uses.
QString ShellSession::startPlasma() {
    const QString kwin = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
    const QString plasmashell = QStandardPaths::findExecutable(QStringLiteral("plasmashell"));
    if (kwin.isEmpty() || plasmashell.isEmpty()) {
        return QStringLiteral("kwin_wayland or plasmashell is missing: run scripts/setup");
    }
    // The installed binary carries file capabilities (cap_sys_resource) that a container's
    // bounding set may lack, and then exec fails; a copy carries none.
    const QString kwinCopy = path(QStringLiteral("bin/kwin_wayland"));
    // QFile::copy() copies the content and no extended attributes, which is where Linux keeps file
    // capabilities. The execute permission is set explicitly afterwards.
    if (!QFile::copy(kwin, kwinCopy) ||
        !QFile::setPermissions(kwinCopy, QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
        return QStringLiteral("cannot copy kwin_wayland");
    }
    // The script writes to a second name and renames it. A rename within a folder happens in one
    // step, so the check below finds either no file or all three lines, and not a file half
    // written.
    const QString displays = path(QStringLiteral("displays"));
    const QString script = path(QStringLiteral("bin/start-plasma"));
    // KWin runs it with the displays it made: it tells them to us and to the bus.
    const QByteArray scriptText =
        QStringLiteral(
            "#!/bin/sh\n"
            "printf '%s\\n%s\\n%s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" \"$XAUTHORITY\""
            " > '%1.new'\n"
            "mv '%1.new' '%1'\n"
            "dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY\n"
            "QT_QPA_PLATFORM=wayland exec plasmashell --no-respawn\n")
            .arg(displays)
            .toUtf8();
    // The && chain stops at the first step that fails. The start script is made read-only and
    // executable after it is written, since its permissions then no longer allow writing.
    const bool written =
        writeFile(script, scriptText) &&
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner) &&
        writeFile(path(QStringLiteral("config/kscreenlockerrc")),
                  "[Daemon]\nAutolock=false\nLockOnResume=false\n") &&
        // Still pictures and no sliding panels.
        writeFile(path(QStringLiteral("config/kdeglobals")),
                  "[KDE]\nAnimationDurationFactor=0\n") &&
        // A bottom panel as Plasma's own, but with a system tray that holds only the
        // StatusNotifierItems (none of Plasma's applets), at the panel's right end before the
        // clock: with one program's item, the tray's place is the item's. The notifications
        // applet, which is Plasma's notification server, sits in the panel beside it.
        writeFile(path(QStringLiteral("config/plasma-org.kde.plasma.desktop-appletsrc")),
                  kPlasmaLayout) &&
        writeFile(path(QStringLiteral("config/plasmashellrc")),
                  "[PlasmaViews][Panel 2][Defaults]\nthickness=44\n") &&
        // KWin lets only a program its desktop file vouches for use fake input.
        writeFile(path(QStringLiteral("data/applications/vertavo-test-fake-input.desktop")),
                  QByteArray("[Desktop Entry]\nType=Application\nName=Vertavo test input\n"
                             "Exec=" VERTAVO_FAKE_INPUT "\nNoDisplay=true\n"
                             "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"));
    if (!written) {
        return QStringLiteral("cannot write the Plasma session's files");
    }
    QProcessEnvironment env = baseEnvironment();
    // KWin scripts' print() goes to KWin's log, where kwinScript() reads it.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kwin_scripting=true"));
    // The socket name is given, so it does not depend on what else runs. It lies in the session's
    // own runtime folder, where it cannot collide with the wayland-0 of the desktop outside.
    compositor_ =
        spawn(kwinCopy,
              {QStringLiteral("--virtual"), QStringLiteral("--width"), QStringLiteral("1280"),
               QStringLiteral("--height"), QStringLiteral("800"), QStringLiteral("--xwayland"),
               QStringLiteral("--no-lockscreen"), QStringLiteral("--socket"),
               QStringLiteral("wayland-0"), QStringLiteral("--exit-with-session"), script},
              env);
    if (!compositor_->waitForStarted(10000)) {
        return QStringLiteral("kwin_wayland did not start: ") + compositor_->errorString();
    }
    return waitUntilReady(
        [&]() -> QString {
            // The file is read until it has been taken over once. A missing file reads as empty
            // text, which splits into one part, while the finished file gives its three lines and
            // an empty rest, so fewer than 3 parts means not yet.
            if (display_.isEmpty()) {
                const QStringList lines =
                    QString::fromLocal8Bit(readFile(displays)).split(QLatin1Char('\n'));
                if (lines.size() < 3) {
                    return QStringLiteral("plasmashell was not started");
                }
                waylandDisplay_ = lines.at(0);
                display_ = lines.at(1);
                xauthority_ = lines.at(2);
            }
            if (!hostRegistered(bus())) {
                return QStringLiteral("no StatusNotifierItem host");
            }
            // The server's name is compared, not just its presence, because another notification
            // service could own the name on the bus, and the tests would then look at the wrong
            // one.
            const auto server = notificationServer();
            if (!server || server->first != QLatin1String("Plasma")) {
                return QStringLiteral("no Plasma notification server");
            }
            // The panel is plasmashell's window and comes after its bus services. Waiting for it
            // means that trayArea(), which needs the panel's place, can work from the first test
            // on.
            if (!panelRect()) {
                return QStringLiteral("no panel");
            }
            return {};
        },
        QStringLiteral("kwin_wayland with plasmashell"), kReadyTimeoutMs);
}

// Records the notification calls on the session bus with dbus-monitor, for notifications() to
// parse. Without that program the session still works, but the list of notifications stays empty.
void ShellSession::startMonitor() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
    if (program.isEmpty()) {
        return;
    }
    // Replies cannot be filtered by the call they answer, so every method return is recorded.
    // notifications() picks out the ones to Notify by their serial, which gives the id the server
    // assigned.
    monitor_ = spawn(program,
                     {QStringLiteral("--address"), busAddress_,
                      QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',"
                                     "member='Notify'"),
                      QStringLiteral("type='method_return'")},
                     baseEnvironment());
    monitor_->setProcessChannelMode(QProcess::SeparateChannels);
    // It prints its own NameAcquired first, once it listens.
    const QDeadlineTimer deadline(5000);
    while (monitorText_.isEmpty() && !deadline.hasExpired() &&
           monitor_->state() != QProcess::NotRunning) {
        monitor_->waitForReadyRead(50);
        monitorText_ += monitor_->readAllStandardOutput();
    }
}

// Ends what start() made, users of the buses before the buses. Each part is checked and then
// cleared, so this works after a start that failed halfway and can be called again. It returns the
// first problem met and goes on with the rest all the same.
QString ShellSession::stop() {
    QString problem;
    if (monitor_) {
        endGroup(*monitor_, 2000);
        monitor_.reset();
    }
    if (compositor_) {
        // GNOME Shell 43 crashes when told to end while its overview is shown.
        if (shell_ != Shell::plasma && running()) {
            gnomeEval(QStringLiteral("Main.overview.hide()"));
        }
        // The shell first: on Plasma, ending plasmashell ends the session and KWin with it.
        if (shell_ == Shell::plasma && compositor_->state() != QProcess::NotRunning) {
            // plasmashell's pid is asked for over the session bus, so this has to happen while
            // that bus and the connection to it are still up. A pid of 0 means it is not on the
            // bus, and endGroup() below then ends KWin directly after the wait.
            const qint64 shell = shellPid();
            if (shell > 0) {
                ::kill(static_cast<pid_t>(shell), SIGTERM);
            }
            compositor_->waitForFinished(5000);
        }
        if (!endGroup(*compositor_, 5000)) {
            // The two cases are told apart: a shell that had to be killed, and one that ended by
            // itself on a signal. An end by SIGTERM is accepted, since that is the signal sent to
            // it. For a crash, exitCode() holds the signal's number here.
            problem = QStringLiteral("the shell did not end within 5 s: ") + shellErrorLine();
        } else if (compositor_->exitStatus() == QProcess::CrashExit &&
                   compositor_->exitCode() != SIGTERM) {
            problem = QStringLiteral("the shell ended on signal ") +
                      QString::number(compositor_->exitCode()) + QStringLiteral(": ") +
                      shellErrorLine();
        }
        // Takes the last output into log_ before the process object, and the unread text in it,
        // goes away.
        static_cast<void>(log());
        compositor_.reset();
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    for (std::unique_ptr<QProcess>* bus : {&sessionBus_, &systemBus_}) {
        if (*bus) {
            // endGroup() stands first in the condition so that it runs even when a problem is
            // already known. With the order turned round, the buses would be left running after a
            // shell that ended badly.
            if (!endGroup(**bus, 3000) && problem.isEmpty()) {
                problem = QStringLiteral("a service on the bus did not end within 3 s");
            }
            bus->reset();
        }
    }
    return problem;
}

bool ShellSession::running() const {
    return compositor_ && compositor_->state() != QProcess::NotRunning;
}

// The process that draws the panel and the notifications: the compositor itself on GNOME,
// plasmashell on Plasma. Returns 0 when the shell has ended or plasmashell is not on the bus, so a
// caller must test for 0 before sending a signal.
qint64 ShellSession::shellPid() const {
    if (!running()) {
        return 0;
    }
    if (shell_ != Shell::plasma) {
        return compositor_->processId();
    }
    QDBusConnectionInterface* names = bus().interface();
    const QDBusReply<uint> pid = names->servicePid(QStringLiteral("org.kde.plasmashell"));
    return pid.isValid() ? pid.value() : 0;
}

// The folder lies below the session's data folder, which XDG_DATA_HOME names for programs in the
// session, so it is the tested program's and not the user's.
QString ShellSession::dataFolder() const {
    return path(QStringLiteral("data/Orvanta"));
}

QString ShellSession::dataFile() const {
    return path(QStringLiteral("data/Orvanta/data.json"));
}

// Gives the next test a program without saved data while the shell keeps running. The result of
// the removal is not reported.
void ShellSession::clearProgramData() const {
    QDir(dataFolder()).removeRecursively();
}

// The folder is made by prepareFolders(), so a path from here can be written to only once start()
// has come that far.
QString ShellSession::scratchPath(const QString& name) const {
    return path(QStringLiteral("scratch/") + name);
}

// Runs JavaScript inside GNOME Shell and returns its value. No value means that the call or the
// script failed, with the reason in error when the caller asked for it. The call blocks for up to
// 10 seconds, and the shell runs the script in its own process, so a slow script holds up the
// desktop as well.
std::optional<QJsonValue> ShellSession::gnomeEval(const QString& script, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    call << script;
    const QDBusMessage reply = bus().call(call, QDBus::Block, 10000);
    // Eval answers with two values, a success flag and a text. A D-Bus error, or a reply of
    // another shape, is handled here, and a script that threw is handled below, where the text is
    // the exception's message.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        if (error) {
            *error = reply.errorMessage();
        }
        return std::nullopt;
    }
    const QString text = reply.arguments().at(1).toString();
    if (!reply.arguments().at(0).toBool()) {
        if (error) {
            *error = text;
        }
        return std::nullopt;
    }
    // A script without a result is a success with a null value, which callers can tell from a
    // failure, as that gives no value at all.
    if (text.isEmpty()) {
        return QJsonValue();
    }
    // Eval answers JSON.stringify of the value; wrapped, so that plain values parse too.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"));
    if (!document.isArray()) {
        if (error) {
            *error = QStringLiteral("not JSON: ") + text;
        }
        return std::nullopt;
    }
    return document.array().at(0);
}

// KWin's scripting interface gives no result back, so the script's output travels through KWin's
// log: the script is written to a file, loaded and started over D-Bus, and its printed line is
// searched for in log(). Returns the printed text, or no value with the reason in error.
std::optional<QString> ShellSession::kwinScript(const QString& script, QString* error) const {
    // The token names the file and the loaded script and marks the output line. KWin knows scripts
    // by this name, so it differs for each call, and output of an earlier script cannot be taken
    // for this one's.
    const QString token = QStringLiteral("vertavo-script-") + QString::number(++scriptCount_) +
                          QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128);
    const QString file = path(QStringLiteral("scratch/") + token + QStringLiteral(".js"));
    // Its print() lines are gathered and printed once, as one JSON line after the token.
    const QString text = QStringLiteral(
                             "(function () { var lines = [];"
                             " (function (print) {\n%1\n})(function () {"
                             " lines.push(Array.prototype.slice.call(arguments).join(' ')); });"
                             " print(%2 + ' ' + JSON.stringify(lines.join('\\n'))); })();\n")
                             .arg(script, jsString(token));
    if (!writeFile(file, text.toUtf8())) {
        if (error) {
            *error = QStringLiteral("cannot write the script");
        }
        return std::nullopt;
    }
    // Noted before the script is loaded, so that its output is sure to lie behind this position
    // and the search skips the older log.
    const qsizetype logStart = log().size();
    QDBusMessage load = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
    load << file << token;
    const QDBusMessage loaded = bus().call(load, QDBus::Block, 5000);
    if (loaded.type() != QDBusMessage::ReplyMessage) {
        if (error) {
            *error = QStringLiteral("loadScript: ") + loaded.errorMessage();
        }
        return std::nullopt;
    }
    // The start call works on the scripts loaded so far, and its reply is not looked at: a script
    // that did not run shows up as missing output within the 5 seconds below.
    bus().call(QDBusMessage::createMethodCall(
                   QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                   QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("start")),
               QDBus::Block, 5000);
    std::optional<QString> result;
    const QDeadlineTimer deadline(5000);
    const QString marker = token + QLatin1Char(' ');
    while (!result && !deadline.hasExpired() && running()) {
        const QString fresh = log().mid(logStart);
        const qsizetype at = fresh.indexOf(marker);
        if (at >= 0) {
            // A read can end in the middle of the line, so the marker alone is not enough. Without
            // the newline the loop reads on and searches again.
            const qsizetype end = fresh.indexOf(QLatin1Char('\n'), at);
            if (end >= 0) {
                const QString json = fresh.mid(at + marker.size(), end - at - marker.size());
                const QJsonDocument document =
                    QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + QByteArray("]"));
                result = document.array().at(0).toString();
                break;
            }
        }
        compositor_->waitForReadyRead(20);
    }
    // Unloaded in either case, or each call would leave one more script inside KWin for the rest
    // of the session.
    QDBusMessage unload = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload << token;
    bus().call(unload, QDBus::Block, 5000);
    QFile::remove(file);
    if (!result && error) {
        *error = QStringLiteral("the KWin script printed nothing: ") + shellErrorLine();
    }
    return result;
}

// Runs a script in plasmashell, not in KWin, which knows the panels and their applets. Unlike
// kwinScript() it gets the printed text directly as the reply to the call.
std::optional<QString> ShellSession::plasmaScript(const QString& script, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = bus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error) {
            *error = reply.errorMessage();
        }
        return std::nullopt;
    }
    return reply.arguments().at(0).toString();
}

// Writes a picture of the whole screen to the file and returns why that failed, or nothing. On
// Plasma the spectacle program takes it, as a client of the session with its displays. On GNOME
// the shell does so itself on request.
QString ShellSession::screenshot(const QString& file) const {
    if (shell_ == Shell::plasma) {
        QProcess spectacle;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        spectacle.setProcessEnvironment(env);
        spectacle.setProcessChannelMode(QProcess::MergedChannels);
        spectacle.start(QStringLiteral("spectacle"),
                        {QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-f"),
                         QStringLiteral("-o"), file});
        // The file is looked for as well, since an exit status of 0 does not prove that a picture
        // was written. On failure the program may still be running, so it is ended before its
        // output is read for the message.
        if (!spectacle.waitForFinished(20000) || spectacle.exitCode() != 0 ||
            !QFile::exists(file)) {
            endProcess(spectacle, 1000);
            return QStringLiteral("spectacle took no screenshot: ") +
                   QString::fromLocal8Bit(spectacle.readAll()).trimmed();
        }
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
    // The two flags leave the pointer out of the picture and turn off the flash, which could
    // otherwise show up in a later picture.
    call << false << false << file;
    const QDBusMessage reply = bus().call(call, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        !reply.arguments().at(0).toBool()) {
        return QStringLiteral("the shell took no screenshot: ") + reply.errorMessage();
    }
    return {};
}

// Goes through a file with a random name in the scratch folder and removes it again. A null image
// means that the screenshot failed. A test that needs the reason calls the other form.
QImage ShellSession::screenshot() const {
    const QString file =
        scratchPath(QStringLiteral("screenshot-") + QUuid::createUuid().toString(QUuid::Id128) +
                    QStringLiteral(".png"));
    QImage image;
    if (screenshot(file).isEmpty()) {
        image.load(file);
    }
    QFile::remove(file);
    return image;
}

// Runs the separate input program with the given actions in the session and waits for it. Its
// standard error is merged into its output, so its own message becomes the error text here. The
// limit of 10 seconds covers the wait actions too, so long sequences must stay below it.
QString ShellSession::fakeInput(const QStringList& actions) const {
    if (QLatin1String(VERTAVO_FAKE_INPUT).isEmpty()) {
        return QStringLiteral("the fake input program was not built: run scripts/setup");
    }
    QProcess input;
    input.setProcessEnvironment(environment());
    input.setProcessChannelMode(QProcess::MergedChannels);
    input.start(QStringLiteral(VERTAVO_FAKE_INPUT), actions);
    if (!input.waitForFinished(10000)) {
        endProcess(input, 1000);
        return QStringLiteral("the fake input program did not finish");
    }
    if (input.exitStatus() != QProcess::NormalExit || input.exitCode() != 0) {
        return QString::fromLocal8Bit(input.readAll()).trimmed();
    }
    return {};
}

namespace {

// KWin passes a fake device's buttons on only after its own motion has settled, from the same
// connection (a press right after the motion, or from a connection that made none, is lost).
QStringList plasmaClicks(QPoint point, int button, int clicks) {
    // Builds one command line, so that motion and buttons share a connection. One click on 640, 10
    // becomes: move 640 10 wait 150 press 1 wait 30 release 1 wait 30 wait 100, or 310 ms of
    // waiting, and a second click adds 60 ms. The last pause keeps the connection open until KWin
    // has handled the release.
    QStringList actions{QStringLiteral("move"), QString::number(point.x()),
                        QString::number(point.y()), QStringLiteral("wait"), QStringLiteral("150")};
    for (int i = 0; i < clicks; ++i) {
        actions << QStringLiteral("press") << QString::number(button) << QStringLiteral("wait")
                << QStringLiteral("30") << QStringLiteral("release") << QString::number(button)
                << QStringLiteral("wait") << QStringLiteral("30");
    }
    return actions << QStringLiteral("wait") << QStringLiteral("100");
}

}  // namespace

// Moves the pointer without a button and returns once the shell itself reports it at the point, so
// a test can rely on hover effects having been triggered. A point outside the screen is not
// reached and ends in the error.
QString ShellSession::movePointer(QPoint point) const {
    if (shell_ == Shell::plasma) {
        QString error = fakeInput(
            {QStringLiteral("move"), QString::number(point.x()), QString::number(point.y())});
        if (!error.isEmpty()) {
            return error;
        }
        // A pointer() that fails gives no value, which is unequal to the point, so a failed query
        // leads to another try and not to an error.
        if (!pollUntil([&] { return pointer() == point; }, 5000, 10)) {
            return QStringLiteral("the pointer did not arrive");
        }
        return {};
    }
    QString error;
    if (!gnomeEval(gnomePointerScript(point, 1, 0), &error)) {
        return QStringLiteral("Eval: ") + error;
    }
    // The compositor takes the events on its next turn.
    if (!pollUntil([&] { return pointer() == point; }, 5000, 10)) {
        return QStringLiteral("the pointer did not arrive");
    }
    return {};
}

// Returns when the events have been handed over, not when a program has reacted to them, so tests
// have to wait for the effect they expect.
QString ShellSession::click(QPoint point, int button) const {
    if (shell_ == Shell::plasma) {
        return fakeInput(plasmaClicks(point, button, 1));
    }
    QString error;
    if (!gnomeEval(gnomePointerScript(point, button, 1), &error)) {
        return QStringLiteral("Eval: ") + error;
    }
    return {};
}

// Both clicks are sent by one script or one run of the input program. With two calls of click(),
// the time between them could exceed what the desktop takes for a double click.
QString ShellSession::doubleClick(QPoint point, int button) const {
    if (shell_ == Shell::plasma) {
        return fakeInput(plasmaClicks(point, button, 2));
    }
    QString error;
    if (!gnomeEval(gnomePointerScript(point, button, 2), &error)) {
        return QStringLiteral("Eval: ") + error;
    }
    return {};
}

// Takes a Linux key code, on both shells, and sends press and release. The key goes to the window
// that has the focus, so a test must make sure of that first. On Plasma the pauses before and
// after keep the connection open around the events.
QString ShellSession::pressKey(int key) const {
    if (shell_ == Shell::plasma) {
        return fakeInput({QStringLiteral("wait"), QStringLiteral("50"), QStringLiteral("key"),
                          QString::number(key), QStringLiteral("wait"), QStringLiteral("100")});
    }
    // Clutter's virtual keyboards take Linux key codes.
    const QString script =
        QStringLiteral(
            "(() => { const C = imports.gi.Clutter; const G = imports.gi.GLib;"
            " if (!globalThis.vertavoTestKeyboard) globalThis.vertavoTestKeyboard ="
            " C.get_default_backend().get_default_seat()"
            ".create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE);"
            " const k = globalThis.vertavoTestKeyboard;"
            " k.notify_key(G.get_monotonic_time(), %1, C.KeyState.PRESSED);"
            " k.notify_key(G.get_monotonic_time(), %1, C.KeyState.RELEASED);"
            " return true; })()")
            .arg(key);
    QString error;
    if (!gnomeEval(script, &error)) {
        return QStringLiteral("Eval: ") + error;
    }
    return {};
}

// Where the shell believes the pointer to be. On Plasma the script prints the two numbers
// separated by a space, as "640 10", and anything that is not two parts gives no value.
std::optional<QPoint> ShellSession::pointer() const {
    if (shell_ == Shell::plasma) {
        const auto text =
            kwinScript(QStringLiteral("print(workspace.cursorPos.x, workspace.cursorPos.y);"));
        if (!text) {
            return std::nullopt;
        }
        const QStringList parts = text->split(QLatin1Char(' '));
        if (parts.size() != 2) {
            return std::nullopt;
        }
        return QPoint(parts.at(0).toInt(), parts.at(1).toInt());
    }
    const auto value = gnomeEval(QStringLiteral("global.get_pointer()"));
    if (!value || !value->isArray() || value->toArray().size() < 2) {
        return std::nullopt;
    }
    return QPoint(value->toArray().at(0).toInt(), value->toArray().at(1).toInt());
}

// The place of the tray icon, or no value when the shell has no tray or shows no icon yet. GNOME
// can tell the icons apart by their actors, and the first mapped one is taken. Tests with more
// than one icon must not rely on which one that is.
std::optional<QRect> ShellSession::trayItemRect() const {
    if (shell_ == Shell::plasma) {
        // The session's tray holds the items alone: with one, its place is the item's.
        if (registeredTrayItems().size() != 1) {
            return std::nullopt;
        }
        return trayArea();
    }
    if (shell_ != Shell::gnomeWithAppIndicator) {
        return std::nullopt;
    }
    const auto items = gnomeEval(QStringLiteral(
        "Object.entries(Main.panel.statusArea)"
        ".filter(([key, actor]) => key.startsWith('appindicator-') && actor.mapped)"
        ".map(([key, actor]) => { const [x, y] = actor.get_transformed_position();"
        " const [w, h] = actor.get_transformed_size(); return {key, x, y, w, h}; })"));
    if (!items || !items->isArray() || items->toArray().isEmpty()) {
        return std::nullopt;
    }
    const QRect rect = rectFrom(items->toArray().at(0).toObject());
    // An actor can be mapped before it has been laid out and then has no size. Such a place is no
    // use for a click, so it counts as none.
    return rect.isEmpty() ? std::nullopt : std::optional<QRect>(rect);
}

// The area that holds the tray icons. On GNOME it is the union of the icons' places, on Plasma the
// tray applet's own place, which is there without an item as well.
std::optional<QRect> ShellSession::trayArea() const {
    if (shell_ == Shell::gnomeWithAppIndicator) {
        const auto items = gnomeEval(QStringLiteral(
            "Object.entries(Main.panel.statusArea)"
            ".filter(([key, actor]) => key.startsWith('appindicator-') && actor.mapped)"
            ".map(([key, actor]) => { const [x, y] = actor.get_transformed_position();"
            " const [w, h] = actor.get_transformed_size(); return {key, x, y, w, h}; })"));
        if (!items || !items->isArray()) {
            return std::nullopt;
        }
        // Uniting with a null rectangle gives the other one, so the first icon sets the area.
        // Icons at x 1100 and 1130, both 24 wide, give x 1100 and width 54.
        QRect area;
        for (const QJsonValue item : items->toArray()) {
            area |= rectFrom(item.toObject());
        }
        return area.isEmpty() ? std::nullopt : std::optional<QRect>(area);
    }
    if (shell_ != Shell::plasma) {
        return std::nullopt;
    }
    const std::optional<QRect> panel = panelRect();
    // Looks for the first tray in the panels. When there is none, the script prints an empty text,
    // which does not split into the four numbers and so gives no value.
    const auto text =
        plasmaScript(QStringLiteral("var found = ''; var all = panels();"
                                    " for (var i = 0; i < all.length && !found; ++i) {"
                                    " var trays = all[i].widgets('org.kde.plasma.systemtray');"
                                    " if (trays.length) { var g = trays[0].geometry;"
                                    " found = [g.x, g.y, g.width, g.height].join(' '); } }"
                                    " print(found);"));
    if (!panel || !text) {
        return std::nullopt;
    }
    const QStringList parts = text->trimmed().split(QLatin1Char(' '));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    // The applet's place is within its panel.
    const QRect area(panel->x() + qRound(parts.at(0).toDouble()),
                     panel->y() + qRound(parts.at(1).toDouble()), qRound(parts.at(2).toDouble()),
                     qRound(parts.at(3).toDouble()));
    return area.isEmpty() ? std::nullopt : std::optional<QRect>(area);
}

// Switches the extension in the running shell and waits until the tray host has come or gone, so a
// test can watch a program lose its tray and get it back. The new state is recorded after that has
// been seen, so a failure leaves the old one.
QString ShellSession::setAppIndicator(bool enabled) {
    if (shell_ == Shell::plasma) {
        return QStringLiteral("Plasma has no AppIndicator extension");
    }
    QString error;
    const auto done =
        gnomeEval(QStringLiteral("Main.extensionManager.%1Extension(%2)")
                      .arg(enabled ? QStringLiteral("enable") : QStringLiteral("disable"),
                           jsString(kAppIndicatorExtension)),
                  &error);
    if (!done) {
        return QStringLiteral("Eval: ") + error;
    }
    if (!pollUntil([&] { return hostRegistered(bus()) == enabled; }, 10000, 50)) {
        return enabled ? QStringLiteral("the extension registered no StatusNotifierItem host")
                       : QStringLiteral("the extension's StatusNotifierItem host stayed");
    }
    appIndicator_ = enabled;
    return {};
}

QStringList ShellSession::registeredTrayItems() const {
    // The namespace is spelled out because the method has the same name and would otherwise hide
    // the free function.
    return vertavo::testing::registeredTrayItems(bus());
}

// On Plasma the panel is an ordinary window of the type dock, so it is found through windows(). On
// GNOME it is an actor inside the shell with no window of its own, so the script asks for the
// actor's place.
std::optional<QRect> ShellSession::panelRect() const {
    if (shell_ == Shell::plasma) {
        for (const ShellWindow& window : windows()) {
            if (window.type == QLatin1String("dock") && window.visible) {
                return window.geometry;
            }
        }
        return std::nullopt;
    }
    const auto box = gnomeEval(
        QStringLiteral("(() => { const b = Main.layoutManager.panelBox; const [x, y] = "
                       "b.get_transformed_position();"
                       " const [w, h] = b.get_transformed_size(); return {x, y, w, h}; })()"));
    if (!box || !box->isObject()) {
        return std::nullopt;
    }
    return rectFrom(box->toObject());
}

// Lists the desktop's windows as one structure for both shells. Each script writes objects with
// the same keys, which the loop at the end reads. A failed script also gives an empty list, so a
// test that expects no windows should first see one. Type names of several words differ:
// dropdownMenu on Plasma, dropdown-menu on GNOME.
std::vector<ShellWindow> ShellSession::windows() const {
    std::vector<ShellWindow> result;
    QJsonArray list;
    if (shell_ == Shell::plasma) {
        // The stacking order and the client list overlap, so windows are remembered by their
        // internal id and added once. The first type whose property is true is taken. Properties
        // that KWin names differently are mapped in props.
        const auto text = kwinScript(QStringLiteral(
            "var seen = {}; var out = [];"
            " var types = ['normal', 'desktop', 'dock', 'toolbar', 'menu', 'dialog', 'splash',"
            " 'utility', 'dropdownMenu', 'popupMenu', 'tooltip', 'notification',"
            " 'criticalNotification', 'onScreenDisplay', 'comboBox', 'dndIcon'];"
            " var props = {normal: 'normalWindow', desktop: 'desktopWindow'};"
            " function add(c) { if (!c || seen[c.internalId]) return; seen[c.internalId] = true;"
            " var type = 'other'; for (var i = 0; i < types.length; ++i) {"
            " var p = props[types[i]] || types[i]; if (c[p]) { type = types[i]; break; } }"
            " var g = c.frameGeometry;"
            " out.push({title: c.caption, x: g.x, y: g.y, w: g.width, h: g.height, pid: c.pid,"
            " focused: !!c.active, above: !!c.keepAbove, inTaskbar: !c.skipTaskbar,"
            " managed: c.managed !== false, x11: c.windowId > 0, visible: !c.minimized && "
            "!c.hidden,"
            " type: type}); }"
            " var order = workspace.stackingOrder;"
            " if (order) for (var i = 0; i < order.length; ++i) add(order[i]);"
            " var clients = workspace.clientList();"
            " for (var j = 0; j < clients.length; ++j) add(clients[j]);"
            " print(JSON.stringify(out));"));
        if (!text) {
            return result;
        }
        list = QJsonDocument::fromJson(text->toUtf8()).array();
        // X11 windows that bypass the window manager, such as menus and tooltips, are added from
        // Xwayland's own list. The width test leaves out the tiny helper windows that are mapped
        // but show nothing. They get the type name GNOME's script makes for such windows, so tests
        // can use one name for both.
        if (const XDisplay* x = xwayland()) {
            for (const XWindow& w : x->windows()) {
                if (w.topLevel && w.overrideRedirect && w.viewable && w.geometry.width() > 1) {
                    list.append(QJsonObject{
                        {QStringLiteral("title"), w.title},
                        {QStringLiteral("x"), w.geometry.x()},
                        {QStringLiteral("y"), w.geometry.y()},
                        {QStringLiteral("w"), w.geometry.width()},
                        {QStringLiteral("h"), w.geometry.height()},
                        {QStringLiteral("pid"), w.pid},
                        {QStringLiteral("focused"), false},
                        // Unmanaged windows stay above the managed ones.
                        {QStringLiteral("above"), true},
                        {QStringLiteral("inTaskbar"), false},
                        {QStringLiteral("managed"), false},
                        {QStringLiteral("x11"), true},
                        {QStringLiteral("visible"), true},
                        {QStringLiteral("type"), QStringLiteral("override-other")},
                    });
                }
            }
        }
    } else {
        // The type's number is translated through Meta's own table: OVERRIDE_OTHER becomes
        // override-other. Override-redirect windows are in the list as well, marked as unmanaged
        // and out of the taskbar.
        const auto value = gnomeEval(QStringLiteral(
            "(() => { const Meta = imports.gi.Meta;"
            " const names = {}; for (const [k, v] of Object.entries(Meta.WindowType))"
            " names[v] = k.toLowerCase().replace(/_/g, '-');"
            " return global.get_window_actors().map(a => { const w = a.meta_window;"
            " const r = w.get_frame_rect();"
            " return {title: w.get_title() || '', x: r.x, y: r.y, w: r.width, h: r.height,"
            " pid: w.get_pid(), focused: w.has_focus(), above: w.is_above(),"
            " inTaskbar: !w.is_skip_taskbar() && !w.is_override_redirect(),"
            " managed: !w.is_override_redirect(), x11: w.get_client_type() === 1,"
            " visible: a.visible && !w.minimized, type: names[w.get_window_type()] || 'other'};"
            " }); })()"));
        if (!value || !value->isArray()) {
            return result;
        }
        list = value->toArray();
    }
    // Missing keys become empty text, 0 or false, so a key renamed in one script does not fail
    // here but shows as a wrong value in the tests.
    for (const QJsonValue item : list) {
        const QJsonObject o = item.toObject();
        ShellWindow window;
        window.title = o.value(QStringLiteral("title")).toString();
        window.geometry = rectFrom(o);
        window.pid = o.value(QStringLiteral("pid")).toInteger();
        window.focused = o.value(QStringLiteral("focused")).toBool();
        window.above = o.value(QStringLiteral("above")).toBool();
        window.inTaskbar = o.value(QStringLiteral("inTaskbar")).toBool();
        window.managed = o.value(QStringLiteral("managed")).toBool();
        window.x11 = o.value(QStringLiteral("x11")).toBool();
        window.visible = o.value(QStringLiteral("visible")).toBool();
        window.type = o.value(QStringLiteral("type")).toString();
        result.push_back(window);
    }
    return result;
}

// A connection of the test's own to the session's Xwayland, made once.
const XDisplay* ShellSession::xwayland() const {
    // Nothing is opened while the display is unknown. A connection that failed is not stored, so
    // the next call tries again.
    if (!xwayland_ && !display_.isEmpty()) {
        auto x = std::make_unique<XDisplay>();
        // xcb takes the authority file from the environment when it connects.
        const QByteArray saved = qgetenv("XAUTHORITY");
        // The variable belongs to the whole test process, so it is changed just around the
        // connection and put back before the result is looked at, on failure too.
        qputenv("XAUTHORITY", xauthority_.toLocal8Bit());
        const QString error = x->open(display_);
        if (saved.isEmpty()) {
            qunsetenv("XAUTHORITY");
        } else {
            qputenv("XAUTHORITY", saved);
        }
        if (!error.isEmpty()) {
            return nullptr;
        }
        xwayland_ = std::move(x);
    }
    return xwayland_.get();
}

// Hidden and minimised windows are left out, so an empty result means that the process shows
// nothing, whether or not it has windows.
std::vector<ShellWindow> ShellSession::windowsOf(qint64 pid) const {
    std::vector<ShellWindow> result;
    for (const ShellWindow& window : windows()) {
        if (window.pid == pid && window.visible) {
            result.push_back(window);
        }
    }
    return result;
}

// No value means that no window has the focus, as when the shell's own panel or overview has it,
// or that the list could not be read.
std::optional<ShellWindow> ShellSession::focusedWindow() const {
    for (const ShellWindow& window : windows()) {
        if (window.focused) {
            return window;
        }
    }
    return std::nullopt;
}

// Returns the name and the vendor the notification server gives for itself. uniqueName receives
// its connection name, which a test can compare with the server field of a ShellNotification to
// see who answered.
std::optional<std::pair<QString, QString>> ShellSession::notificationServer(
    QString* uniqueName) const {
    QDBusConnectionInterface* names = bus().interface();
    // The owner is looked up first and then called by its unique name. A call to the well-known
    // name could make the bus start a service, and the question would change the answer.
    const QDBusReply<QString> owner = names->serviceOwner(kNotifications);
    if (!owner.isValid()) {
        return std::nullopt;
    }
    const QDBusMessage reply =
        bus().call(QDBusMessage::createMethodCall(
                       owner.value(), QStringLiteral("/org/freedesktop/Notifications"),
                       kNotifications, QStringLiteral("GetServerInformation")),
                   QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return std::nullopt;
    }
    if (uniqueName) {
        *uniqueName = owner.value();
    }
    return std::pair{reply.arguments().at(0).toString(), reply.arguments().at(1).toString()};
}

// Parses the monitor's whole text anew on each call and returns the Notify calls in the order they
// were made. Re-reading keeps it simple when a message has been read in part: the next call sees
// it whole. Calls and answers are collected separately first, since an answer comes later in the
// text and other messages may lie between.
std::vector<ShellNotification> ShellSession::notifications() const {
    if (monitor_) {
        monitorText_ += monitor_->readAllStandardOutput();
    }
    // dbus-monitor's text: a header line per message, then its arguments indented by three
    // spaces (nested values by more).
    struct Call {
        QString sender;
        QString destination;
        QString serial;
        QStringList arguments;
    };
    std::vector<Call> calls;
    // Keyed by the caller's connection and its serial, because serials are counted per connection
    // and two programs may both use 7. The value is who answered and the id.
    std::map<std::pair<QString, QString>, std::pair<QString, quint32>> answers;
    static const QRegularExpression field(QStringLiteral("(\\w+)=(\\S+)"));
    const QStringList lines = QString::fromUtf8(monitorText_).split(QLatin1Char('\n'));
    enum { none, call, answer } reading = none;
    std::pair<QString, QString> answerKey;
    QString answerSender;
    QString pendingString;
    bool inString = false;
    for (const QString& line : lines) {
        // Tested before everything else: a notification's text may contain line breaks, and its
        // further lines can look like a header or an indented argument. The string ends at a line
        // whose last character is a quote without a backslash before it.
        if (inString) {
            pendingString += QLatin1Char('\n') + line;
            if (line.endsWith(QLatin1Char('"')) && !line.endsWith(QLatin1String("\\\""))) {
                calls.back().arguments << pendingString.chopped(1);
                inString = false;
            }
            continue;
        }
        if (!line.startsWith(QLatin1Char(' '))) {
            std::map<QString, QString> fields;
            // Collects the header's name=value pairs. From "sender=:1.5 -> destination=:1.3
            // serial=7 path=/a; member=Notify" the fields sender, destination, serial, path and
            // member result, without the semicolons dbus-monitor adds to some.
            for (auto it = field.globalMatch(line); it.hasNext();) {
                const auto match = it.next();
                fields[match.captured(1)] = match.captured(2).remove(QLatin1Char(';'));
            }
            if (line.startsWith(QLatin1String("method call")) &&
                fields[QStringLiteral("member")] == QLatin1String("Notify")) {
                calls.push_back({fields[QStringLiteral("sender")],
                                 fields[QStringLiteral("destination")],
                                 fields[QStringLiteral("serial")],
                                 {}});
                reading = call;
            } else if (line.startsWith(QLatin1String("method return"))) {
                // The destination follows "->" on its own.
                const qsizetype arrow = line.indexOf(QLatin1String("-> destination="));
                const QString destination =
                    arrow >= 0 ? line.mid(arrow + 15).section(QLatin1Char(' '), 0, 0) : QString();
                // A return goes back to the caller, so its destination and reply_serial are the
                // sender and serial of the call: a call from :1.5 with serial 7 is answered to
                // :1.5 with reply_serial 7.
                answerKey = {destination, fields[QStringLiteral("reply_serial")]};
                answerSender = fields[QStringLiteral("sender")];
                reading = answer;
            } else {
                reading = none;
            }
            continue;
        }
        // Exactly three spaces mark an argument of the message itself. Deeper lines belong to
        // arrays and dictionaries, such as the actions and hints, and are passed over.
        const bool topLevel = line.startsWith(QLatin1String("   ")) && line.size() > 3 &&
                              line.at(3) != QLatin1Char(' ');
        if (!topLevel) {
            continue;
        }
        const QString value = line.mid(3);
        if (reading == call) {
            if (value.startsWith(QLatin1String("string \""))) {
                // Eight characters are the word string, the space and the opening quote. What is
                // left of string "Hello" is Hello", which ends here. Without a closing quote the
                // text goes on in the next line.
                const QString text = value.mid(8);
                if (text.endsWith(QLatin1Char('"')) && !text.endsWith(QLatin1String("\\\""))) {
                    calls.back().arguments << text.chopped(1);
                } else {
                    pendingString = text;
                    inString = true;
                }
            } else {
                // Other types keep the text after their name: uint32 0 gives 0. The closing
                // bracket of an array is also taken as an entry, so positions are reliable only up
                // to the first array.
                calls.back().arguments << value.section(QLatin1Char(' '), 1);
            }
        } else if (reading == answer && value.startsWith(QLatin1String("uint32 "))) {
            answers[answerKey] = {answerSender, value.mid(7).toUInt()};
        }
    }
    std::vector<ShellNotification> result;
    for (const Call& c : calls) {
        ShellNotification notification;
        // Notify's arguments are the program's name, the id to replace, the icon, the summary and
        // the body, so the texts are at 0, 3 and 4, ahead of the arrays. value() gives empty text
        // when the message has not been read that far.
        notification.appName = c.arguments.value(0);
        notification.summary = c.arguments.value(3);
        notification.body = c.arguments.value(4);
        notification.sender = c.sender;
        notification.destination = c.destination;
        // A call without an answer yet keeps the default server and id, so a test that needs the
        // id must poll until it is there.
        const auto answered = answers.find({c.sender, c.serial});
        if (answered != answers.end()) {
            notification.server = answered->second.first;
            notification.id = answered->second.second;
        }
        result.push_back(notification);
    }
    return result;
}

// Where the notification popup is on the screen, or no value when none is shown. Plasma's popup is
// a window, and asking for the shell's own ones leaves out notification windows that the tested
// program opens itself.
std::optional<QRect> ShellSession::notificationBannerRect() const {
    if (shell_ == Shell::plasma) {
        for (const ShellWindow& window : windowsOf(shellPid())) {
            if (window.type == QLatin1String("notification") ||
                window.type == QLatin1String("criticalNotification")) {
                return window.geometry;
            }
        }
        return std::nullopt;
    }
    const auto banner = gnomeEval(QStringLiteral(
        "(() => { const b = Main.messageTray._bannerBin;"
        " if (!b || !b.mapped || b.get_n_children() === 0 || b.opacity === 0) return null;"
        " const [x, y] = b.get_transformed_position(); const [w, h] = b.get_transformed_size();"
        " return {x, y, w, h}; })()"));
    if (!banner || !banner->isObject()) {
        return std::nullopt;
    }
    const QRect rect = rectFrom(banner->toObject());
    return rect.isEmpty() ? std::nullopt : std::optional<QRect>(rect);
}

// The titles of the notifications GNOME keeps in its message list, where one stays after its
// banner has gone. Plasma gives an empty list, and so does a failed script.
QStringList ShellSession::gnomeTrayNotifications() const {
    if (shell_ == Shell::plasma) {
        return {};
    }
    const auto value = gnomeEval(QStringLiteral(
        "Main.messageTray.getSources().flatMap(s => s.notifications.map(n => n.title))"));
    QStringList titles;
    if (value && value->isArray()) {
        for (const QJsonValue title : value->toArray()) {
            titles << title.toString();
        }
    }
    return titles;
}

namespace {

// The shared sessions, stopped after the last test.
class SharedShells final : public ::testing::Environment {
  public:
    void TearDown() override {
        // Stops the sessions while GoogleTest can still report failures, so a shell that does not
        // end cleanly fails the run. Destructors at the program's exit would come too late for
        // that.
        for (auto& [kind, session] : sessions) {
            if (session) {
                const QString problem = session->stop();
                EXPECT_TRUE(problem.isEmpty())
                    << shellName(kind) << " did not stop cleanly: " << problem.toStdString();
            }
        }
        sessions.clear();
    }

    // One entry per shell, filled by sharedShell(). The entry stays, with an empty pointer, when
    // the start failed or the session ended, and errors then holds the reason.
    std::map<Shell, std::unique_ptr<ShellSession>> sessions;
    std::map<Shell, QString> errors;
};

// Registered during static initialisation, so before the tests run, as GoogleTest requires.
// GoogleTest owns the object and deletes it, so this pointer must not be deleted.
SharedShells* const sharedShells =
    static_cast<SharedShells*>(::testing::AddGlobalTestEnvironment(new SharedShells));

}  // namespace

// Returns the running session of this shell, starting it on first use, because a start takes many
// seconds. A shell that failed to start, or ended, is not tried again in this process: its reason
// is kept and given to later callers. error must point to a string, since it is written without a
// test.
ShellSession* sharedShell(Shell shell, QString* error) {
    auto& session = sharedShells->sessions[shell];
    if (session && session->running()) {
        return session.get();
    }
    if (session) {
        // It ended under an earlier test: say so to every later one.
        sharedShells->errors[shell] =
            QStringLiteral("the shared session ended during an earlier test: ") +
            session->log().right(500);
        // The log is read above, before the session is destroyed here.
        session.reset();
    }
    if (!sharedShells->errors[shell].isEmpty()) {
        *error = sharedShells->errors[shell];
        return nullptr;
    }
    auto fresh = std::make_unique<ShellSession>();
    const QString problem = fresh->start(shell);
    if (!problem.isEmpty()) {
        // Cleans up what the failed start left running. The problem of the start is the one
        // reported, so that of the stop is dropped.
        fresh->stop();
        // The line ctest takes for a skip (real_shell.cmake), once per shell.
        std::cout << "Shell unavailable here: " << shellName(shell) << ": " << problem.toStdString()
                  << std::endl;
        sharedShells->errors[shell] = problem;
        *error = problem;
        return nullptr;
    }
    session = std::move(fresh);
    return session.get();
}

// For tests: a session, or nullptr with the test marked as skipped. The mark does not leave the
// calling test, which has to return by itself on nullptr.
ShellSession* sharedShellOrSkip(Shell shell) {
    QString error;
    ShellSession* session = sharedShell(shell, &error);
    if (session == nullptr) {
        // GTEST_SKIP contains a return without a value, which does not compile in a function that
        // returns a pointer, so it stands in a lambda of its own.
        [&] {
            GTEST_SKIP() << shellName(shell) << " cannot start here: " << error.toStdString();
        }();
    }
    return session;
}

}  // namespace vertavo::testing
