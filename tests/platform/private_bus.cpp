/*
 * Runs a dbus-daemon of the test's own and answers bus calls with scripted objects. launch writes
 * a configuration into a temporary folder, lets the daemon fork away and reads back its address
 * for the tests and its process id for the destructor. FakeServices opens a separate connection
 * and moves its objects to its own thread, where handleMessage records a call before answering it;
 * the test thread reads the records under the same mutex.
 */
#include "platform/private_bus.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>

namespace vertavo::testing {

// arg() with several values fills the markers in one pass, so a "%1" inside a folder name stays as
// it is.
QString busConfig(const QString& type, const QString& listenDir, const QString& serviceLines) {
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>%1</type>\n"
               "  <listen>unix:dir=%2</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "%3"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(type, listenDir, serviceLines);
}

QString firstLine(QProcess& process, int timeoutMs) {
    QByteArray text;
    const QDeadlineTimer deadline(timeoutMs);
    while (!text.contains('\n') && !deadline.hasExpired() &&
           process.state() != QProcess::NotRunning) {
        // The time left can reach 0 after the loop's check; the minimum of 1 also keeps out -1,
        // which would wait without end.
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        text += process.readAllStandardOutput();
    }
    // Without a newline indexOf gives -1 and left(-1) is empty, so a timeout yields an empty
    // string, not a partial line.
    return QString::fromLocal8Bit(text.left(text.indexOf('\n'))).trimmed();
}

PrivateBus::~PrivateBus() {
    // pid_ stays 0 when no daemon was started, and kill with 0 would signal the test program's
    // whole process group.
    if (pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
    }
}

QString PrivateBus::start() {
    const QString error = launch({});
    if (error.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    }
    return error;
}

QString PrivateBus::startActivating(const QString& serviceDir) {
    return launch(serviceDir);
}

QString PrivateBus::launch(const QString& serviceDir) {
    if (!dir_.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    file.write(busConfig(QStringLiteral("session"), dir_.path(),
                         serviceDir.isEmpty()
                             ? QString()
                             : QStringLiteral("  <servicedir>%1</servicedir>\n").arg(serviceDir))
                   .toUtf8());
    file.close();

    QProcess daemon;
    // With --fork the started process exits once the daemon runs in the background, so
    // waitForFinished covers the startup only and QProcess does not end the bus.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--fork"),
                  QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) {
        return QStringLiteral("dbus-daemon failed: ") +
               QString::fromLocal8Bit(daemon.readAllStandardError());
    }
    const QStringList lines = QString::fromLocal8Bit(daemon.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2) {
        return QStringLiteral("dbus-daemon printed no address");
    }
    // Output of "unix:path=/tmp/b/dbus-x,guid=5e" and then "4711" gives that address and pid_
    // 4711; text that is no number gives 0.
    address_ = lines.at(0).trimmed();
    pid_ = lines.at(1).trimmed().toLongLong();
    return {};
}

void BusEnvironment::SetUp() {
    const QString error = bus.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

BusEnvironment* addBusEnvironment() {
    auto* environment = new BusEnvironment;
    ::testing::AddGlobalTestEnvironment(environment);
    return environment;
}

QString FakeObject::introspect(const QString& /*path*/) const {
    return {};
}

bool FakeObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    {
        // The lock ends before the handler runs, so a handler may use calls() without a deadlock.
        // Recording first means a caller that has its reply finds its call listed.
        QMutexLocker lock(&mutex_);
        calls_.push_back(message);
    }
    QDBusMessage reply = handler_(message);
    if (reply.type() == QDBusMessage::InvalidMessage) {
        reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
    }
    connection.send(reply);
    return true;
}

std::vector<QDBusMessage> FakeObject::calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
}

std::vector<QDBusMessage> FakeObject::calls(const QString& member) const {
    std::vector<QDBusMessage> matching;
    for (const auto& call : calls()) {
        if (call.member() == member) {
            matching.push_back(call);
        }
    }
    return matching;
}

FakeServices::FakeServices(const QString& address, const QString& connectionName)
    : name_(connectionName), connection_(QDBusConnection::connectToBus(address, connectionName)) {
    thread_.start();
}

FakeServices::~FakeServices() {
    QDBusConnection::disconnectFromBus(name_);
    // A running QThread must not be destroyed; after the wait no handler is running when objects_
    // is released.
    thread_.quit();
    thread_.wait();
}

bool FakeServices::add(const QString& service, const QString& path,
                       std::shared_ptr<FakeObject> object) {
    // Moved before it is registered, so that even the first call is handled on thread_. The name
    // is claimed last: whoever sees it finds the object in place.
    object->moveToThread(&thread_);
    if (!connection_.registerVirtualObject(path, object.get())) {
        return false;
    }
    objects_.push_back(std::move(object));
    return connection_.registerService(service);
}

void FakeServices::remove(const QString& service, const QString& path) {
    // The object itself stays in objects_ until destruction.
    connection_.unregisterObject(path);
    connection_.unregisterService(service);
}

bool FakeServices::emitSignal(const QString& path, const QString& interface, const QString& name,
                              const QVariantList& arguments) {
    auto message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    // True means queued for sending, not received by anyone.
    return connection_.send(message);
}

}  // namespace vertavo::testing
