// The real monitor over the real desktop adapters on a private bus: sleep, lock and the
// notification server reach the monitor's pause reasons and status; the login switch writes
// the autostart entry. The camera side uses the monitor's fakes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QDBusObjectPath>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "fakes/fake_clock.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fakes.h"
#include "monitor/posture_monitor.h"
#include "platform/linux/desktop_idle_time_source.h"
#include "platform/linux/desktop_notifier.h"
#include "platform/linux/logind_system_events.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/private_bus.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using namespace vertavo::testing;

// Joins a PostureMonitor to the desktop adapters and puts fake services at the other end of a
// private bus. SetUp() registers the fake login manager and notification server, waits until
// LogindSystemEvents has finished its session lookup, and only then builds the monitor. The bus
// tests emit signals or remove a service, then wait for the monitor's state to follow, because
// messages arrive through the event loop. The login switch is checked by the file it leaves in a
// temporary folder.
BusEnvironment* const busEnvironment = addBusEnvironment();
constexpr int kWaitMs = 5000;
// Turns the Wayland and X11 sources off, so the idle time does not depend on the display the tests
// run under.
const DesktopIdleTimeSource::Options kBusOnly{.wayland = false, .x11 = false};

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// The fake login manager hands out this path for the session, and the tests emit Lock and Unlock
// on it.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// The answer has to be made from the call itself, since createReply() takes the serial number and
// the sender from it.
QDBusMessage reply(const QDBusMessage& call, const QVariantList& arguments) {
    auto message = call.createReply();
    message.setArguments(arguments);
    return message;
}

class MonitorOnTheBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(fakes.add(
            kLogin1, kManagerPath, std::make_shared<FakeObject>([](const QDBusMessage& call) {
                // Only this one method gets an answer; for other calls the handler returns a
                // default message, which is of the invalid type.
                return call.member() == QLatin1String("GetSessionByPID")
                           ? reply(call, {QVariant::fromValue(QDBusObjectPath(kSessionPath))})
                           : QDBusMessage();
            })));
        ASSERT_TRUE(
            fakes.add(kNotifications, kNotificationsPath,
                      std::make_shared<FakeObject>([](const QDBusMessage& call) {
                          return call.member() == QLatin1String("GetServerInformation")
                                     ? reply(call, {QStringLiteral("fake"), QStringLiteral("tests"),
                                                    QStringLiteral("1"), QStringLiteral("1.2")})
                                     : QDBusMessage();
                      })));
        events = std::make_unique<LogindSystemEvents>();
        // No event loop runs between creating the object and attaching the spy, so an answer that
        // comes through the loop is not missed.
        QSignalSpy lookup(events.get(), &LogindSystemEvents::sessionLookupFinished);
        ASSERT_TRUE(lookup.wait(kWaitMs));
        ASSERT_TRUE(lookup.at(0).at(0).toBool());

        MonitorDependencies d;
        d.clock = &clock;
        d.scheduler = &scheduler;
        d.camera = &camera;
        d.cameraAccess = &access;
        d.devices = &devices;
        d.idleTime = &idle;
        d.systemEvents = events.get();
        d.notifier = &notifier;
        d.loginItem = &login;
        d.sound = &sound;
        d.settingsPanes = &panes;
        d.dataFile = dir.filePath(QStringLiteral("Orvanta/data.json"));
        // Built last, when the adapters and fakes it gets pointers to are ready and the session is
        // known.
        monitor = std::make_unique<PostureMonitor>(d);
    }

    // A failed assertion here leaves only this helper, not the test that called it; the test's
    // next wait then fails as well.
    void send(const QString& path, const QString& interface, const QString& name,
              const QVariantList& arguments) {
        ASSERT_TRUE(fakes.emitSignal(path, interface, name, arguments));
    }
    // Compares the whole set, so an extra reason fails just as a missing one does. The event loop
    // runs while it waits.
    bool waitForReasons(const std::set<QString>& expected) {
        return QTest::qWaitFor([&] { return monitor->pauseReasons() == expected; }, kWaitMs);
    }

    // Declared first because members are initialised in order and the paths below are built from
    // it; it is also removed last.
    QTemporaryDir dir;
    // This and the next variable are set before the adapters are constructed, so the login item
    // works in the temporary folder and not in the user's own configuration.
    ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("etc-xdg")).toUtf8()};
    // The running test's name gives each test in this fixture a different string here.
    FakeServices fakes{
        busEnvironment->bus.address(),
        QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    // Has to come before the idle time source, which takes it in its constructor.
    FakeClock clock;
    FakeScheduler scheduler;
    FakeCameraControl camera;
    FakeCameraAccess access;
    FakeDeviceProvider devices;
    FakeSoundPlayer sound;
    FakeSettingsPanes panes;
    DesktopIdleTimeSource idle{QDBusConnection::sessionBus(), clock, kBusOnly};
    // Created in SetUp() and not here, so that the fake login manager is already on the bus when
    // the session lookup starts.
    std::unique_ptr<LogindSystemEvents> events;
    DesktopNotifier notifier;
    XdgAutostartLoginItem login{QStringLiteral("/usr/bin/vertavo")};
    // Declared last so that it is destroyed first, while the objects it points to still exist.
    std::unique_ptr<PostureMonitor> monitor;
};

TEST_F(MonitorOnTheBusTest, SleepAndLockFromTheBusBecomePauseReasons) {
    send(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(waitForReasons({QStringLiteral("Computer asleep")}));
    send(kSessionPath, kSession, QStringLiteral("Lock"), {});
    ASSERT_TRUE(
        waitForReasons({QStringLiteral("Computer asleep"), QStringLiteral("Screen locked")}));
    // Waking removes only the sleep; the session is still locked.
    send(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {false});
    ASSERT_TRUE(waitForReasons({QStringLiteral("Screen locked")}));
    send(kSessionPath, kSession, QStringLiteral("Unlock"), {});
    ASSERT_TRUE(waitForReasons({}));

    // After shutdown the monitor no longer listens.
    monitor->shutdown();
    std::vector<SystemEvent> seen;
    // A second observer shows when the signal has arrived. Watching the monitor alone could not
    // tell an ignored event from one still on its way.
    events->addObserver([&](SystemEvent e) { seen.push_back(e); });
    send(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, kWaitMs));
    // Delivers what is still queued, so that a reaction the monitor had posted would show in the
    // check below.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(monitor->pauseReasons().empty());
}

TEST_F(MonitorOnTheBusTest, NotificationStatusFollowsTheServer) {
    // No event loop has run since SetUp() built the monitor, so no answer from the server can have
    // reached it yet.
    EXPECT_EQ(monitor->notificationStatus(), QStringLiteral("Not requested"))
        << "until the first answer";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return monitor->notificationStatus() == QStringLiteral("Allowed"); }, kWaitMs));
    fakes.remove(kNotifications, kNotificationsPath);
    // Asks again now that the service is gone; the new status is waited for because it may come
    // only through the event loop.
    monitor->refreshNotificationStatus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return monitor->notificationStatus() ==
                   QStringLiteral("No notification service is running");
        },
        kWaitMs));
}

TEST_F(MonitorOnTheBusTest, TheLoginSwitchWritesAndRemovesTheAutostartEntry) {
    // This is the temporary XDG_CONFIG_HOME followed by the standard autostart folder.
    const QString entry = dir.filePath(QStringLiteral("config/autostart/vertavo.desktop"));
    EXPECT_FALSE(monitor->loginEnabled());
    monitor->setLoginEnabled(true);
    // Read without waiting: the switch has to take effect before setLoginEnabled() returns.
    EXPECT_TRUE(monitor->loginEnabled());
    EXPECT_EQ(monitor->loginError(), std::nullopt);
    EXPECT_TRUE(QFile::exists(entry));
    monitor->setLoginEnabled(false);
    EXPECT_FALSE(monitor->loginEnabled());
    EXPECT_FALSE(QFile::exists(entry));
}

}  // namespace
}  // namespace vertavo
