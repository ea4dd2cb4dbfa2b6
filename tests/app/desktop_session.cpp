/*
 * Builds a throwaway desktop out of child processes and tears it down again. start() goes from the
 * X server to the bus, the fake notification server and the chosen tray host, because programs
 * launched later get their display and bus address from environment(), which reads the fields the
 * first two steps fill. A step returns an error text, and the first one that is not empty ends the
 * chain. Readiness of the tray hosts and the window manager is judged by what they do on the
 * display or the bus, polled with pollUntil(), not by their process having started.
 */
#include "app/desktop_session.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <atomic>

#include "app/program_files.h"
#include "platform/private_bus.h"

namespace vertavo::testing {
namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// One top panel holding only the systray plugin, which hosts StatusNotifierItems and XEmbed
// icons alike.
constexpr const char* kXfcePanelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// Takes only what the process has written to stderr so far, without waiting, and empties that
// buffer: a second call gives just the text that came later.
QString describeFailure(QProcess& process, const QString& what) {
    return what + QStringLiteral(": ") +
           QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
}

}  // namespace

// The condition is tested before the clock, so one that already holds costs no wait, and once more
// at expiry. The time limit is looked at only between tests: a condition that blocks can overrun
// `timeoutMs` by its own duration.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs, int intervalMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QTest::qWait(intervalMs);
    }
    return true;
}

// GoogleTest finds this overload by the argument's namespace and uses it to name the host in
// parameter listings and failure messages.
void PrintTo(TrayHost host, std::ostream* out) {
    switch (host) {
        case TrayHost::none:
            *out << "no tray";
            break;
        case TrayHost::trayer:
            *out << "trayer";
            break;
        case TrayHost::xfcePanel:
            *out << "xfce4-panel";
            break;
    }
}

// Must be called before start(): the modifier runs in the child between fork and exec, and the
// setting survives the exec. Linux sends the signal when the thread that forked ends, so the
// starting thread has to live as long as the child is needed.
void dieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Waits up to `graceMs` after each signal, so a child that ignores SIGTERM can take twice that: 6
// s with the default of 3000.
void endProcess(QProcess& process, int graceMs) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}

// Qt keeps bus connections by name for the whole process. The UUID keeps two sessions in one test
// program from sharing a connection.
DesktopSession::DesktopSession()
    : connectionName_(QStringLiteral("vertavo-test-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Clients go before the servers they talk to: window manager and tray host, then xfconfd, then the
// test's own two bus connections, then the bus daemon and the X server last. The null checks cover
// a start() that stopped early. The temporary folder, a member, is removed after this body, when
// no child uses it any more.
DesktopSession::~DesktopSession() {
    if (windowManager_) {
        endProcess(*windowManager_);
    }
    if (trayHost_) {
        endProcess(*trayHost_);
    }
    if (xfconfd_) {
        endProcess(*xfconfd_);
    }
    services_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
    if (busDaemon_) {
        endProcess(*busDaemon_);
    }
    if (xServer_) {
        endProcess(*xServer_);
    }
}

// Takes the environment as it is now, so the display and the bus address must be known by this
// point. It does not wait for the launch: a program that fails to start shows up as a timeout in
// the caller's poll.
std::unique_ptr<QProcess> DesktopSession::spawn(const QString& program,
                                                const QStringList& arguments) const {
    auto process = std::make_unique<QProcess>();
    dieWithParent(*process);
    process->setProcessEnvironment(environment());
    process->setProgram(program);
    process->setArguments(arguments);
    process->start();
    return process;
}

QString DesktopSession::start(TrayHost host) {
    // Set before anything is spawned, since environment() chooses the leak check options by it.
    host_ = host;
    if (!root_.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    // The first five become HOME and the XDG folders in environment(). The bus configuration uses
    // "bus", and "scratch" is named in no variable.
    for (const char* folder : {"home", "data", "config", "cache", "state", "scratch", "bus"}) {
        QDir().mkpath(path(QString::fromLatin1(folder)));
    }
    // The runtime folder must be private to the user, or Qt ignores it.
    QDir().mkpath(path(QStringLiteral("runtime")));
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Sound plays into the null device: there is no sound card here.
    if (!writeFile(path(QStringLiteral("home/.asoundrc")), "pcm.!default { type null }\n")) {
        return QStringLiteral("cannot write .asoundrc");
    }

    QString error = startXServer();
    if (error.isEmpty()) {
        error = startBus();
    }
    if (error.isEmpty()) {
        error = startNotificationServer();
    }
    if (error.isEmpty() && host == TrayHost::trayer) {
        error = startTrayer();
    }
    if (error.isEmpty() && host == TrayHost::xfcePanel) {
        error = startXfcePanel();
    }
    return error;
}

QString DesktopSession::startXServer() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        return QStringLiteral("Xvfb is missing: run scripts/setup");
    }
    // Started directly rather than through spawn(), whose environment() would carry a display and
    // a bus address that do not exist yet. The bus daemon is started the same way.
    xServer_ = std::make_unique<QProcess>();
    dieWithParent(*xServer_);
    // -displayfd 1: the server picks a free display and prints its number. -noreset keeps the
    // server's state (the idle counter among it) when the last client goes.
    xServer_->start(xvfb,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1920x1080x24")});
    if (!xServer_->waitForStarted(10000)) {
        return QStringLiteral("Xvfb did not start");
    }
    const QString number = firstLine(*xServer_, 20000);
    if (number.isEmpty()) {
        return describeFailure(*xServer_, QStringLiteral("Xvfb printed no display"));
    }
    // A printed 7 becomes ":7", the form DISPLAY takes. Opening the test's own connection to it is
    // the last part of this step, and its error text becomes the step's result.
    display_ = QLatin1Char(':') + number;
    return x_.open(display_);
}

QString DesktopSession::startBus() {
    const QString config = path(QStringLiteral("bus.conf"));
    // No <servicedir>: nothing installed on this machine is ever started on this bus.
    const QString text = busConfig(QStringLiteral("session"), path(QStringLiteral("bus")));
    if (!writeFile(config, text.toUtf8())) {
        return QStringLiteral("cannot write the bus configuration");
    }
    busDaemon_ = std::make_unique<QProcess>();
    dieWithParent(*busDaemon_);
    // --nofork keeps the daemon a direct child, so endProcess() and the parent-death signal reach
    // it. The address goes to descriptor 1, stdout, where firstLine() reads it.
    busDaemon_->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
    if (!busDaemon_->waitForStarted(10000)) {
        return QStringLiteral("dbus-daemon did not start");
    }
    busAddress_ = firstLine(*busDaemon_, 10000);
    if (busAddress_.isEmpty()) {
        return describeFailure(*busDaemon_, QStringLiteral("dbus-daemon printed no address"));
    }
    // Registers the connection under its name, by which bus() finds it again and the destructor
    // closes it.
    if (!QDBusConnection::connectToBus(busAddress_, connectionName_).isConnected()) {
        return QStringLiteral("cannot connect to the private bus");
    }
    return {};
}

// Looks the connection up by name. Before startBus() has succeeded this gives an unconnected one,
// whose interface() is null.
QDBusConnection DesktopSession::bus() const {
    return QDBusConnection(connectionName_);
}

// The fake server sits on a second connection with its own name, so it is a separate peer from the
// test's connection on the same bus.
QString DesktopSession::startNotificationServer() {
    services_ =
        std::make_unique<FakeServices>(busAddress_, connectionName_ + QStringLiteral("-fake"));
    // The handler holds the counter by shared pointer, so it outlives this function. Counting up
    // before use makes the first id 1, as 0 is no valid notification id. Each Notify gets a new
    // id, even one that asks to replace an earlier notification.
    auto ids = std::make_shared<std::atomic<quint32>>(0);
    notifications_ = std::make_shared<FakeObject>([ids](const QDBusMessage& call) {
        const QString member = call.member();
        if (member == QLatin1String("Notify")) {
            return call.createReply(QVariant::fromValue(++*ids));
        }
        if (member == QLatin1String("GetServerInformation")) {
            return call.createReply(QVariantList{QStringLiteral("vertavo-test-notifications"),
                                                 QStringLiteral("Vertavo tests"),
                                                 QStringLiteral("1.0"), QStringLiteral("1.2")});
        }
        if (member == QLatin1String("GetCapabilities")) {
            // Wrapped in one QVariant, the list is a single string-array argument; the
            // QVariantList above is sent as four separate strings.
            return call.createReply(QVariant(QStringList{QStringLiteral("body")}));
        }
        if (member == QLatin1String("CloseNotification")) {
            return call.createReply();
        }
        return QDBusMessage();
    });
    if (!services_->add(kNotifications, QStringLiteral("/org/freedesktop/Notifications"),
                        notifications_)) {
        return QStringLiteral("cannot register the fake notification server");
    }
    return {};
}

// Empty as well before start() has reached the notification server.
std::vector<QDBusMessage> DesktopSession::notifyCalls() const {
    return notifications_ ? notifications_->calls(QStringLiteral("Notify"))
                          : std::vector<QDBusMessage>{};
}

QString DesktopSession::startTrayer() {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) {
        return QStringLiteral("trayer is missing: run scripts/setup");
    }
    trayHost_ = spawn(
        trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                 QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                 QStringLiteral("--height"), QStringLiteral("24")});
    // An XEmbed tray announces itself by owning this selection; S0 stands for screen 0, the one
    // screen Xvfb was given.
    if (!pollUntil([&] { return x_.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, 10000, 20)) {
        return QStringLiteral("trayer did not take the tray selection: ") + trayHostOutput();
    }
    return {};
}

QString DesktopSession::startXfcePanel() {
#ifdef VERTAVO_XFCONFD
    const QString xfconfd = QStringLiteral(VERTAVO_XFCONFD);
#else
    const QString xfconfd;
#endif
    const QString panel = QStandardPaths::findExecutable(QStringLiteral("xfce4-panel"));
    if (xfconfd.isEmpty() || !QFile::exists(xfconfd) || panel.isEmpty()) {
        return QStringLiteral("xfce4-panel or xfconfd is missing: run scripts/setup");
    }
    // Written before xfconfd starts, which serves it to the panel. The path lies under the folder
    // that environment() hands out as XDG_CONFIG_HOME.
    if (!writeFile(path(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml")),
                   kXfcePanelConfig)) {
        return QStringLiteral("cannot write the panel configuration");
    }
    // The interface belongs to the connection, which stays registered under its name until the
    // destructor, so the pointer outlasts the temporary returned by bus().
    QDBusConnectionInterface* names = bus().interface();
    // Started by hand because the private bus has no service folders from which it could be
    // started on demand.
    xfconfd_ = spawn(xfconfd, {});
    if (!pollUntil([&] { return names->isServiceRegistered(QStringLiteral("org.xfce.Xfconf")); },
                   10000, 20)) {
        return describeFailure(*xfconfd_, QStringLiteral("xfconfd did not come up"));
    }
    // Without a window manager the panel would wait 5 s for one.
    trayHost_ = spawn(panel, {QStringLiteral("--disable-wm-check")});
    // The watcher's name can appear before a host has registered with it, so the poll needs both.
    // An error reply counts as not ready yet and is tried again.
    const bool hostReady = pollUntil(
        [&] {
            if (!names->isServiceRegistered(kWatcher)) {
                return false;
            }
            QDBusMessage get = QDBusMessage::createMethodCall(
                kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
            // Properties.Get wraps its value in a variant, hence the two steps to reach the
            // boolean. The call blocks for up to 2 s without processing events.
            const QDBusReply<QDBusVariant> reply = bus().call(get, QDBus::Block, 2000);
            return reply.isValid() && reply.value().variant().toBool();
        },
        15000, 50);
    if (!hostReady) {
        return QStringLiteral("xfce4-panel registered no StatusNotifierItem host: ") +
               trayHostOutput();
    }
    return {};
}

// Needs a start() that succeeded: it uses the bus connection and the display.
QString DesktopSession::startWindowManager() {
    const QString xfwm4 = QStandardPaths::findExecutable(QStringLiteral("xfwm4"));
#ifdef VERTAVO_XFCONFD
    const QString xfconfd = QStringLiteral(VERTAVO_XFCONFD);
#else
    const QString xfconfd;
#endif
    if (xfwm4.isEmpty() || xfconfd.isEmpty() || !QFile::exists(xfconfd)) {
        return QStringLiteral("xfwm4 or xfconfd is missing: run scripts/setup");
    }
    // xfwm4 reads its settings through xfconfd, which the panel may have started already.
    QDBusConnectionInterface* names = bus().interface();
    // One xfconfd serves both the panel and xfwm4, as its bus name can have a single owner.
    if (!xfconfd_) {
        xfconfd_ = spawn(xfconfd, {});
        if (!pollUntil(
                [&] { return names->isServiceRegistered(QStringLiteral("org.xfce.Xfconf")); },
                10000, 20)) {
            return describeFailure(*xfconfd_, QStringLiteral("xfconfd did not come up"));
        }
    }
    windowManager_ = spawn(xfwm4, {QStringLiteral("--compositor=off")});
    if (!pollUntil([&] { return x_.workArea().has_value(); }, 10000, 20)) {
        return describeFailure(*windowManager_, QStringLiteral("xfwm4 published no work area"));
    }
    return {};
}

// Reading empties the buffers, so a call returns what arrived since the one before, all of stderr
// ahead of stdout.
QString DesktopSession::trayHostOutput() const {
    if (!trayHost_) {
        return {};
    }
    return QString::fromLocal8Bit(trayHost_->readAllStandardError() +
                                  trayHost_->readAllStandardOutput())
        .trimmed();
}

// Built anew on each call from the test's own environment, so it follows the current display and
// bus address.
QProcessEnvironment DesktopSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These would tie the program to the desktop or camera settings of whoever runs the tests, so
    // they are removed rather than replaced.
    for (const char* name : {"WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP",
                             "DESKTOP_SESSION", "XDG_SESSION_TYPE", "XAUTHORITY",
                             "QT_QPA_PLATFORMTHEME", "VERTAVO_CAMERA", "VERTAVO_CAMERA_FPS"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    // The system bus address points at the private bus too, so a program looking for system
    // services does not reach the machine's own.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress_);
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // Leak reports at exit would turn every clean exit of a sanitizer build into a failure.
    if (!env.contains(QStringLiteral("ASAN_OPTIONS"))) {
        // Options set outside, say halt_on_error=1, pass unchanged for the other hosts and become
        // halt_on_error=1:detect_leaks=0 for the panel, where the later flag overrides an earlier
        // one.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    } else if (host_ == TrayHost::xfcePanel) {
        // Qt never frees the menu it exports for a StatusNotifierItem host, nor its items, which
        // no suppression by library can reach; the other hosts keep the program's leak check.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }
    return env;
}

// start() makes only the parent folder, the one given as XDG_DATA_HOME.
QString DesktopSession::dataFolder() const {
    return path(QStringLiteral("data/Orvanta"));
}

QString DesktopSession::dataFile() const {
    return path(QStringLiteral("data/Orvanta/data.json"));
}

QString DesktopSession::scratchPath(const QString& name) const {
    return path(QStringLiteral("scratch/") + name);
}

QStringList registeredTrayItems(const QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
    // A failed call gives an empty list, the same as a watcher without items.
    if (!reply.isValid()) {
        return {};
    }
    const QVariant value = reply.value().variant();
    QStringList items = value.toStringList();
    // Qt may hand over the array still marshalled, which toStringList() turns into an empty list;
    // it is then read out of the QDBusArgument.
    if (items.isEmpty() && value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> items;
    }
    return items;
}

}  // namespace vertavo::testing
