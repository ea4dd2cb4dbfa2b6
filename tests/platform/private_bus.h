#pragma once

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace vertavo::testing {

// A dbus-daemon configuration for a bus of `type` ("session", "system") listening in
// `listenDir`, open to every sender and owner; `serviceLines` (service folders) go in as they are.
// Without them nothing installed on this machine is ever started on the bus.
QString busConfig(const QString& type, const QString& listenDir,
                  const QString& serviceLines = QString());

// Reads the first line a child prints on stdout (a display number, a bus address).
QString firstLine(QProcess& process, int timeoutMs);

// A message bus of the test's own: dbus-daemon with a configuration that lists no service
// folders (so no installed service is ever started on it). The session and system bus
// variables point at it before any connection is made.
class PrivateBus {
  public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon and sets DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS.
    // Returns an error text on failure.
    QString start();
    // Starts a daemon that may start the services described in `serviceDir` on demand, as a
    // desktop's bus does; the bus variables are left alone.
    QString startActivating(const QString& serviceDir);
    [[nodiscard]] QString address() const { return address_; }

  private:
    QString launch(const QString& serviceDir);

    QTemporaryDir dir_;
    QString address_;
    qint64 pid_ = 0;
};

// One private bus for the whole test program (Qt keeps its session and system connections once
// made), started before the first test.
class BusEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override;
    PrivateBus bus;
};

// Registers the environment; call once per program from a namespace-scope initialiser.
BusEnvironment* addBusEnvironment();

// A fake service object: answers method calls with a handler and records every call. It lives
// in its own thread, so a blocking call from the test's thread still gets its answer.
class FakeObject final : public QDBusVirtualObject {
  public:
    // Returns the reply for a call; an invalid message means "unknown method".
    using Handler = std::function<QDBusMessage(const QDBusMessage& call)>;

    explicit FakeObject(Handler handler) : handler_(std::move(handler)) {}

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    [[nodiscard]] std::vector<QDBusMessage> calls() const;
    [[nodiscard]] std::vector<QDBusMessage> calls(const QString& member) const;

  private:
    Handler handler_;
    mutable QMutex mutex_;
    std::vector<QDBusMessage> calls_;
};

// Owns the fake services' connection and thread. Names and objects registered here are seen by
// the code under test on the same bus.
class FakeServices {
  public:
    explicit FakeServices(const QString& address, const QString& connectionName);
    ~FakeServices();

    // Registers `object` at `path` and claims `service`. Returns false when either fails.
    bool add(const QString& service, const QString& path, std::shared_ptr<FakeObject> object);
    void remove(const QString& service, const QString& path);
    // Emits a signal from this connection.
    bool emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments);

    [[nodiscard]] QDBusConnection connection() const { return connection_; }

  private:
    QString name_;
    QDBusConnection connection_;
    QThread thread_;
    std::vector<std::shared_ptr<FakeObject>> objects_;
};

}  // namespace vertavo::testing
