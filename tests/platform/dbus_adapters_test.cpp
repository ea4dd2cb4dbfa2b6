// The D-Bus adapters against fake services on a private bus: real messages, real bus.
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "fakes/fake_clock.h"
#include "platform/linux/desktop_idle_time_source.h"
#include "platform/linux/desktop_notifier.h"
#include "platform/linux/logind_system_events.h"
#include "platform/private_bus.h"

namespace vertavo {
namespace {

using testing::FakeObject;
using testing::FakeServices;
using testing::PrivateBus;

// An upper limit, not a delay: the waits return as soon as their condition holds.
constexpr int kWaitMs = 5000;

// Initialised before main runs, so the environment is registered before the first test starts. The
// tests use the pointer to get the address of the private bus.
testing::BusEnvironment* const busEnvironment = testing::addBusEnvironment();

// Gives each test its own fake services, connected to the private bus over a connection separate
// from the adapters' own. Messages therefore really cross the bus, and the event loop has to run
// for them to arrive.
class DBusTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so a bus that did not come up shows
    // as one clear failure.
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
    }
    // The second argument names the connection. Qt keeps connection names for the whole process,
    // so the test's name keeps the connections of different tests apart.
    FakeServices fakes{
        busEnvironment->bus.address(),
        QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    // Handed to the idle time sources; none of the tests moves it.
    testing::FakeClock clock;
};

// `createReply` ties the answer to the call's sender and serial number, by which the waiting
// caller recognises it.
QDBusMessage reply(const QDBusMessage& call, const QVariantList& arguments) {
    auto message = call.createReply();
    message.setArguments(arguments);
    return message;
}

// ---- Notifications ---------------------------------------------------------------------------

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server that numbers new notifications from 41 and keeps the id it replaces.
std::shared_ptr<FakeObject> notificationServer() {
    // Shared through a pointer because the lambda can't change its captured values, and because
    // copies of it must go on with the same numbering.
    auto next = std::make_shared<quint32>(41);
    return std::make_shared<FakeObject>([next](const QDBusMessage& call) {
        if (call.member() == QLatin1String("GetServerInformation")) {
            return reply(call, {QStringLiteral("fake"), QStringLiteral("tests"),
                                QStringLiteral("1"), QStringLiteral("1.2")});
        }
        if (call.member() == QLatin1String("Notify")) {
            // Argument 1 of Notify is the id to replace, where 0 asks for a new notification.
            const quint32 replaces = call.arguments().at(1).toUInt();
            // A replaced id comes back unchanged and uses up no number: posting new, replacing,
            // then posting new gives 41, 41 and 42.
            return reply(call, {QVariant::fromValue(replaces != 0 ? replaces : (*next)++)});
        }
        // An invalid message stands for a method that this fake does not have.
        return QDBusMessage();
    });
}

// Identifier, title and body. The identifier is the key under which the notifier remembers the
// server's id.
const NotificationRequest kReminder{"posture-reminder", "A little posture reset",
                                    "Sit comfortably upright or take a moment to stretch."};

TEST_F(DBusTest, NotifySendsTheTextsAndReplacesTheEarlierReminder) {
    auto server = notificationServer();
    ASSERT_TRUE(fakes.add(kNotifications, kNotificationsPath, server));
    DesktopNotifier notifier;
    // Counts answers from the server. Waiting for one after each post matters, because the id to
    // replace is known only once the earlier answer has arrived.
    QSignalSpy answered(&notifier, &DesktopNotifier::postAnswered);

    notifier.post(kReminder);
    ASSERT_TRUE(answered.wait(kWaitMs));
    EXPECT_EQ(notifier.serverId("posture-reminder"), 41u);
    // The same identifier again, so this call has to carry id 41 as the one to replace.
    notifier.post(kReminder);
    ASSERT_TRUE(answered.wait(kWaitMs));
    // Another request identifier gets its own notification.
    notifier.post({"other", "T", "B"});
    ASSERT_TRUE(answered.wait(kWaitMs));

    const auto calls = server->calls(QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 3u);
    // The arguments are, in order: program name, id to replace, icon, title, body, actions, hints
    // and expiry time.
    const QVariantList first = calls[0].arguments();
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[0].toString(), QStringLiteral("Vertavo"));
    EXPECT_EQ(first[1].toUInt(), 0u);
    EXPECT_EQ(first[3].toString(), QStringLiteral("A little posture reset"));
    EXPECT_EQ(first[4].toString(),
              QStringLiteral("Sit comfortably upright or take a moment to stretch."));
    EXPECT_TRUE(qdbus_cast<QStringList>(first[5]).isEmpty()) << "no actions";
    // Containers arrive as undecoded D-Bus arguments, so they need `qdbus_cast` rather than a
    // plain QVariant conversion.
    const auto hints = qdbus_cast<QVariantMap>(first[6]);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("org.vertavo.Vertavo"))
        << "the installed desktop file's name";
    // None of the sound hints may be present, which leaves the sound to the server.
    for (const char* sound : {"sound-file", "sound-name", "suppress-sound"}) {
        EXPECT_FALSE(hints.contains(QLatin1String(sound))) << sound;
    }
    EXPECT_EQ(first[7].toInt(), -1) << "the server's default expiry";
    EXPECT_EQ(calls[1].arguments()[1].toUInt(), 41u) << "replaces the earlier reminder";
    EXPECT_EQ(calls[2].arguments()[1].toUInt(), 0u);
    // The replacement in between kept id 41, so the next free number is 42.
    EXPECT_EQ(notifier.serverId("other"), 42u);
}

// Covers the two ways a remembered id goes stale: the server reports the notification closed, or
// the server itself leaves the bus.
TEST_F(DBusTest, AClosedOrOrphanedNotificationIsNeverReplaced) {
    auto server = notificationServer();
    ASSERT_TRUE(fakes.add(kNotifications, kNotificationsPath, server));
    DesktopNotifier notifier;
    QSignalSpy answered(&notifier, &DesktopNotifier::postAnswered);
    notifier.post(kReminder);
    ASSERT_TRUE(answered.wait(kWaitMs));
    ASSERT_EQ(notifier.serverId(kReminder.identifier), 41u);

    // The server may hand a closed notification's id to another program later.
    ASSERT_TRUE(
        fakes.emitSignal(kNotificationsPath, kNotifications, QStringLiteral("NotificationClosed"),
                         {QVariant::fromValue(quint32{99}), QVariant::fromValue(quint32{2})}));
    // The signal carries the id and a reason. The one before it named 99, an id this notifier
    // never got; this one names the reminder's own 41.
    ASSERT_TRUE(
        fakes.emitSignal(kNotificationsPath, kNotifications, QStringLiteral("NotificationClosed"),
                         {QVariant::fromValue(quint32{41}), QVariant::fromValue(quint32{2})}));
    // The signal is handled in the event loop, so the test waits until the id is forgotten. An id
    // of 0 means that none is remembered.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notifier.serverId(kReminder.identifier) == 0; }, kWaitMs));

    notifier.post(kReminder);
    ASSERT_TRUE(answered.wait(kWaitMs));
    // The last call must ask for a new notification. The server then gives it 42, which shows that
    // 41 was not used again.
    EXPECT_EQ(server->calls(QStringLiteral("Notify")).back().arguments()[1].toUInt(), 0u);
    ASSERT_EQ(notifier.serverId(kReminder.identifier), 42u);

    // A restarted server numbers afresh: its ids say nothing about the old ones.
    fakes.remove(kNotifications, kNotificationsPath);
    // No close signal is sent here: the loss of the service name alone has to clear the remembered
    // 42.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notifier.serverId(kReminder.identifier) == 0; }, kWaitMs));
}

TEST_F(DBusTest, StatusIsAllowedExactlyWhenAServerAnswers) {
    DesktopNotifier notifier;
    // The same notifier is asked in both rounds, first without a server. A denied answer must
    // therefore not be kept once a server has appeared.
    for (const bool serverPresent : {false, true}) {
        SCOPED_TRACE(serverPresent ? "server" : "no server");
        if (serverPresent) {
            ASSERT_TRUE(fakes.add(kNotifications, kNotificationsPath, notificationServer()));
        }
        // Empty until the callback has run, so "no answer yet" can't be mistaken for a denial.
        std::optional<NotificationAuthorizationStatus> status;
        std::optional<bool> granted;
        notifier.authorizationStatus([&](NotificationAuthorizationStatus s) { status = s; });
        notifier.requestAuthorization([&](bool g) { granted = g; });
        // Both callbacks write to variables of this round, so both must have run before the round
        // ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return status && granted; }, kWaitMs));
        EXPECT_EQ(*status, serverPresent ? NotificationAuthorizationStatus::authorized
                                         : NotificationAuthorizationStatus::denied);
        EXPECT_EQ(*granted, serverPresent);
    }
}

TEST(DBusWithoutBus, NotifierAnswersDeniedAndPostsNothing) {
    // Looking up a connection name that was never opened gives a disconnected connection, not an
    // error.
    DesktopNotifier notifier(QDBusConnection(QStringLiteral("never-connected")));
    notifier.post(kReminder);
    std::optional<NotificationAuthorizationStatus> status;
    notifier.authorizationStatus([&](NotificationAuthorizationStatus s) { status = s; });
    // The callback must not run inside the call itself, so callers see the same order of events
    // with and without a bus.
    EXPECT_FALSE(status) << "answers later, like a server";
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, kWaitMs));
    EXPECT_EQ(*status, NotificationAuthorizationStatus::denied);
}

// ---- Sleep, wake and lock -----------------------------------------------------------------------

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kOurSession = QStringLiteral("/org/freedesktop/login1/session/_33");
const QString kUserPath = QStringLiteral("/org/freedesktop/login1/user/_1000");

// A login manager that knows this process's session, or only the user's display session.
std::shared_ptr<FakeObject> loginManager(bool knowsOurPid) {
    // Answers the two lookups that lead to a session: directly by process id, or through the user
    // when the process has no session.
    return std::make_shared<FakeObject>([knowsOurPid](const QDBusMessage& call) {
        if (call.member() == QLatin1String("GetSessionByPID")) {
            // The number is compared too, so asking with a wrong process id ends in the error
            // below and does not find a session by luck.
            if (knowsOurPid &&
                call.arguments().value(0).toUInt() == static_cast<quint32>(::getpid())) {
                return reply(call, {QVariant::fromValue(QDBusObjectPath(kOurSession))});
            }
            // The error that makes the lookup go on through the user's display session.
            return call.createErrorReply(
                QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                QStringLiteral("PID does not belong to any known session"));
        }
        // Answers for this process's user id only.
        if (call.member() == QLatin1String("GetUser") &&
            call.arguments().value(0).toUInt() == static_cast<quint32>(::getuid())) {
            return reply(call, {QVariant::fromValue(QDBusObjectPath(kUserPath))});
        }
        return QDBusMessage();
    });
}

// The user object behind the second lookup. Its Display property names the session that the user
// sees.
std::shared_ptr<FakeObject> loginUser() {
    return std::make_shared<FakeObject>([](const QDBusMessage& call) {
        // Argument 0 of a property Get is the interface, argument 1 the name of the property.
        if (call.member() == QLatin1String("Get") &&
            call.arguments().value(1).toString() == QLatin1String("Display")) {
            // The property is a structure of session id and object path. It has to be marshalled
            // by hand, because Qt has no ready type for the pair.
            QDBusArgument display;
            display.beginStructure();
            display << QStringLiteral("33") << QDBusObjectPath(kOurSession);
            display.endStructure();
            // A property Get returns its value inside a D-Bus variant, hence the extra wrapping.
            return reply(call, {QVariant::fromValue(QDBusVariant(QVariant::fromValue(display)))});
        }
        return QDBusMessage();
    });
}

// Runs the adapter against a fake login manager and a fake screen saver and records what its
// observer hears. A test calls `start()` first, then sends signals and compares the recorded
// events.
class SystemEventsTest : public DBusTest {
  protected:
    // The fakes go on the bus before the adapter is made, so its first lookup already finds the
    // session. With `knowsOurPid` false the lookup has to take the way through the user object.
    void start(bool knowsOurPid = true) {
        ASSERT_TRUE(fakes.add(kLogin1, kManagerPath, loginManager(knowsOurPid)));
        ASSERT_TRUE(fakes.add(kLogin1, kUserPath, loginUser()));
        // This fake answers no calls. It is there to own the screen saver's name, since signals
        // from a connection without the name are ignored.
        ASSERT_TRUE(fakes.add(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            std::make_shared<FakeObject>([](const QDBusMessage&) { return QDBusMessage(); })));
        events_ = std::make_unique<LogindSystemEvents>();
        // The spy is attached after construction and still catches the signal, because the lookup
        // finishes later, in the event loop.
        QSignalSpy lookup(events_.get(), &LogindSystemEvents::sessionLookupFinished);
        ASSERT_TRUE(lookup.wait(kWaitMs));
        // The signal's argument tells whether a session was found.
        ASSERT_TRUE(lookup.at(0).at(0).toBool());
        ASSERT_EQ(events_->sessionPath(), kOurSession);
        // Added after the lookup, so `seen_` holds nothing from the start-up.
        events_->addObserver([this](SystemEvent event) { seen_.push_back(event); });
    }

    void send(const QString& path, const QString& interface, const QString& name,
              const QVariantList& arguments) {
        ASSERT_TRUE(fakes.emitSignal(path, interface, name, arguments));
    }
    void sendActive(bool active) {
        // PropertiesChanged carries the interface, the changed values and the names of values that
        // became invalid.
        send(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("PropertiesChanged"),
             {kSessionInterface, QVariantMap{{QStringLiteral("Active"), active}}, QStringList()});
    }
    void sendScreenSaver(bool active) {
        send(QStringLiteral("/org/freedesktop/ScreenSaver"),
             QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
             {active});
    }
    // Signals from one sender arrive in order, so a final marker shows all earlier ones arrived.
    std::vector<SystemEvent> seenAfterMarker() {
        // The wait needs both growth and a `willSleep` at the end, so a `willSleep` recorded
        // earlier is not taken for the marker.
        const size_t before = seen_.size();
        send(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {true});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return seen_.size() > before && seen_.back() == SystemEvent::willSleep; },
            kWaitMs));
        // Leaves out the marker itself and returns what came before it.
        std::vector<SystemEvent> result(seen_.begin(), seen_.end() - 1);
        // Starting empty again means that each call returns only the events since the previous
        // one.
        seen_.clear();
        return result;
    }

    // For signals on the session bus, whose order against the marker on the system bus is not
    // fixed. It first waits for the expected number of events; the marker then also brings in
    // extra ones that have arrived, so the comparison can catch them.
    std::vector<SystemEvent> waitForEvents(size_t count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen_.size() >= count; }, kWaitMs));
        return seenAfterMarker();
    }

    // A pointer, because the adapter has to be made after the fakes are in place and not together
    // with the fixture.
    std::unique_ptr<LogindSystemEvents> events_;
    std::vector<SystemEvent> seen_;
};

TEST_F(SystemEventsTest, SleepAndWakeReachTheObserver) {
    start();
    send(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {true});
    send(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {false});
    // Compares `seen_` directly instead of using the marker, because the marker is itself a sleep
    // signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen_.size() == 2; }, kWaitMs));
    EXPECT_EQ(seen_, (std::vector{SystemEvent::willSleep, SystemEvent::didWake}));
}

// The session is inactive while at least one reason holds: locked, screen saver up, or switched
// away. Observers hear about a change of the combined state, not about each signal.
TEST_F(SystemEventsTest, LockSourcesMergeIntoOneSessionPicture) {
    start();
    using E = SystemEvent;
    // Lock and Unlock of our session.
    send(kOurSession, kSessionInterface, QStringLiteral("Lock"), {});
    send(kOurSession, kSessionInterface, QStringLiteral("Unlock"), {});
    EXPECT_EQ(seenAfterMarker(), (std::vector{E::sessionInactive, E::sessionActive}));

    // Another session's lock is not ours.
    send(QStringLiteral("/org/freedesktop/login1/session/_9"), kSessionInterface,
         QStringLiteral("Lock"), {});
    // The object path tells the sessions apart; sender and interface are the same as for our own
    // session.
    EXPECT_TRUE(seenAfterMarker().empty());

    // Locked, then unlocked at the lock screen: no Unlock signal, the screen saver goes down.
    // (The screen saver speaks on the session bus, so wait for each step.)
    send(kOurSession, kSessionInterface, QStringLiteral("Lock"), {});
    EXPECT_EQ(seenAfterMarker(), (std::vector{E::sessionInactive}));
    // The session is already locked, so the screen saver coming up changes nothing and gives no
    // event.
    sendScreenSaver(true);
    sendScreenSaver(false);
    // The screen saver going down also ends the lock, so a single `sessionActive` covers both
    // signals.
    EXPECT_EQ(waitForEvents(1), (std::vector{E::sessionActive}));

    // Switched to another user while locked: active again only when both have ended.
    sendActive(false);
    send(kOurSession, kSessionInterface, QStringLiteral("Lock"), {});
    send(kOurSession, kSessionInterface, QStringLiteral("Unlock"), {});
    // Three signals, one event: switching away makes the session inactive, and the lock and unlock
    // after it do not change that.
    EXPECT_EQ(seenAfterMarker(), (std::vector{E::sessionInactive}));
    sendActive(true);
    // The lock has already ended, so coming back removes the last reason.
    EXPECT_EQ(seenAfterMarker(), (std::vector{E::sessionActive}));

    // The lock hint property counts like the signals.
    send(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
         QStringLiteral("PropertiesChanged"),
         {kSessionInterface, QVariantMap{{QStringLiteral("LockedHint"), true}}, QStringList()});
    EXPECT_EQ(seenAfterMarker(), (std::vector{E::sessionInactive}));
}

// Any program on a bus may send a signal that looks like logind's or the screen saver's; only
// the connection that owns the service name is believed.
TEST_F(SystemEventsTest, SignalsFromAConnectionThatDoesNotOwnTheNameAreIgnored) {
    start();
    // A second connection to the same bus that takes no service name. Its signals have the right
    // path, interface and member, and differ from the real ones in the sender alone.
    FakeServices impostor(busEnvironment->bus.address(), QStringLiteral("impostor"));
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    // Uses false on purpose: if it were believed, it would show up as `didWake`, which can't be
    // confused with the marker's `willSleep`.
    ASSERT_TRUE(
        impostor.emitSignal(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {false}));
    ASSERT_TRUE(impostor.emitSignal(kOurSession, kSessionInterface, QStringLiteral("Lock"), {}));
    ASSERT_TRUE(impostor.emitSignal(
        kOurSession, properties, QStringLiteral("PropertiesChanged"),
        {kSessionInterface, QVariantMap{{QStringLiteral("Active"), false}}, QStringList()}));
    ASSERT_TRUE(impostor.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                    QStringLiteral("org.freedesktop.ScreenSaver"),
                                    QStringLiteral("ActiveChanged"), {true}));
    // The bus handles one connection's messages in order, so once it answers the impostor's
    // call it has passed every signal before it on; the owner's marker comes after them.
    const QDBusMessage roundTrip =
        QDBusConnection(QStringLiteral("impostor"))
            .call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    // A reply, not an error or a timeout, proves that the bus has worked through the signals sent
    // before the call.
    ASSERT_EQ(roundTrip.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(seenAfterMarker().empty());
}

TEST_F(SystemEventsTest, FollowsTheUsersDisplaySessionWhenThisProcessHasNone) {
    // The lookup by process id fails, and the user's Display property leads to the same session
    // path. The lock signal then has to count as usual.
    start(/*knowsOurPid=*/false);
    send(kOurSession, kSessionInterface, QStringLiteral("Lock"), {});
    EXPECT_EQ(seenAfterMarker(), (std::vector{SystemEvent::sessionInactive}));
}

TEST_F(DBusTest, ALoginManagerThatStartsLaterIsFollowed) {
    LogindSystemEvents events;
    QSignalSpy lookup(&events, &LogindSystemEvents::sessionLookupFinished);
    ASSERT_TRUE(lookup.wait(kWaitMs));
    // With no login manager on the bus the lookup still finishes, reporting false.
    EXPECT_FALSE(lookup.at(0).at(0).toBool());
    // The user object is not needed here, because this login manager knows the process id.
    ASSERT_TRUE(fakes.add(kLogin1, kManagerPath, loginManager(true)));
    // Nothing asks the adapter to look again: the service name appearing on the bus has to start a
    // new lookup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.sessionPath() == kOurSession; }, kWaitMs));
    std::vector<SystemEvent> seen;
    events.addObserver([&](SystemEvent e) { seen.push_back(e); });
    ASSERT_TRUE(fakes.emitSignal(kOurSession, kSessionInterface, QStringLiteral("Lock"), {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, kWaitMs));
    EXPECT_EQ(seen, std::vector{SystemEvent::sessionInactive});
}

TEST_F(SystemEventsTest, RemovedObserversHearNothing) {
    start();
    std::vector<SystemEvent> other;
    // A second observer beside the fixture's own. That the fixture's observer hears the lock shows
    // the event was sent, so the empty list at the end means something.
    const auto token = events_->addObserver([&](SystemEvent e) { other.push_back(e); });
    events_->removeObserver(token);
    events_->removeObserver(12345);  // unknown: ignored
    send(kOurSession, kSessionInterface, QStringLiteral("Lock"), {});
    EXPECT_EQ(seenAfterMarker(), (std::vector{SystemEvent::sessionInactive}));
    EXPECT_TRUE(other.empty());
}

TEST_F(DBusTest, SystemEventsWithoutLoginManagerOrBusAreNoError) {
    LogindSystemEvents noService;
    QSignalSpy lookup(&noService, &LogindSystemEvents::sessionLookupFinished);
    ASSERT_TRUE(lookup.wait(kWaitMs));
    EXPECT_FALSE(lookup.at(0).at(0).toBool());
    EXPECT_TRUE(noService.sessionPath().isEmpty());

    // Used for both buses below, so neither the login manager nor the screen saver can be reached.
    const QDBusConnection none(QStringLiteral("never-connected"));
    LogindSystemEvents noBus(none, none);
    QSignalSpy noBusLookup(&noBus, &LogindSystemEvents::sessionLookupFinished);
    // The lookup has to report its end even without a bus, or a caller waiting for it would never
    // go on.
    ASSERT_TRUE(noBusLookup.wait(kWaitMs));
    EXPECT_FALSE(noBusLookup.at(0).at(0).toBool());
}

// ---- Idle time -------------------------------------------------------------------------------

const DesktopIdleTimeSource::Options kBusOnly{.wayland = false, .x11 = false};
const QString kIdleMonitor = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kIdleMonitorPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// A service that answers every call with `answer`: a reply's arguments, or an error.
std::shared_ptr<FakeObject> idleService(std::function<QDBusMessage(const QDBusMessage&)> answer) {
    return std::make_shared<FakeObject>(std::move(answer));
}
// One fake for both services, which answer in different types: the screen saver with 32 bits, the
// idle monitor with 64. 4000 milliseconds are expected to come out as 4.0 seconds.
std::shared_ptr<FakeObject> idleMilliseconds(qulonglong ms) {
    return idleService([ms](const QDBusMessage& call) {
        return call.member() == QLatin1String("GetSessionIdleTime")
                   ? reply(call, {QVariant::fromValue(static_cast<quint32>(ms))})
                   : reply(call, {QVariant::fromValue(ms)});
    });
}
// A service that is on the bus but can't tell the idle time, as opposed to one that is absent.
std::shared_ptr<FakeObject> idleNotSupported() {
    return idleService([](const QDBusMessage& call) {
        return call.createErrorReply(QDBusError::NotSupported, QStringLiteral("not here"));
    });
}

// Counts method calls on the bus as an outside observer sees them: dbus-monitor, which sees
// calls to absent names too.
class BusCallCounter {
  public:
    // Waits after the kill so that the process has ended before its QProcess object is destroyed.
    ~BusCallCounter() {
        monitor_.kill();
        monitor_.waitForFinished(5000);
    }
    // Returns an empty string on success and otherwise a text for the failure message. Calls made
    // before it returns may be missed, so it has to finish before the code under test starts.
    QString start(const QString& address) {
        address_ = address;
        monitor_.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), address,
                                                        QStringLiteral("type='method_call'")});
        if (!monitor_.waitForStarted(5000)) {
            return QStringLiteral("dbus-monitor: ") + monitor_.errorString();
        }
        // It says NameLost once it has turned from a client into a monitor.
        return waitFor(QStringLiteral("member=NameLost"))
                   ? QString()
                   : QStringLiteral("dbus-monitor not ready");
    }
    // Calls of `member` seen so far; a call sent after them marks where "so far" ends.
    int count(const QString& member) {
        // A new number each time, so the mark of an earlier count can't end the wait too soon.
        const QString mark = QStringLiteral("Mark%1").arg(++marks_);
        const QDBusConnection probe = QDBusConnection::connectToBus(address_, mark);
        // Nothing owns this name, so the call fails. That does not matter: the monitor sees it all
        // the same, and its place in the output is all that is needed.
        probe.call(QDBusMessage::createMethodCall(QStringLiteral("org.vertavo.Test.Mark"),
                                                  QStringLiteral("/"),
                                                  QStringLiteral("org.vertavo.Test"), mark),
                   QDBus::Block, 1000);
        // The connection was opened under the mark's name and is closed again, so repeated counts
        // leave none behind.
        QDBusConnection::disconnectFromBus(mark);
        EXPECT_TRUE(waitFor(QStringLiteral("member=") + mark));
        // The line break after the name prevents a match with a longer method name that starts the
        // same way. The count covers everything since `start()`, not since the last count.
        return static_cast<int>(
            seen_.count(QStringLiteral("member=") + member + QLatin1Char('\n')));
    }

  private:
    // Searches all output gathered so far, so text that arrived during an earlier wait is found at
    // once.
    bool waitFor(const QString& text) {
        const QDeadlineTimer deadline(kWaitMs);
        while (!seen_.contains(text) && !deadline.hasExpired()) {
            // Short waits let the loop look at its deadline even when the monitor prints nothing.
            // This reads from the process without an event loop.
            monitor_.waitForReadyRead(50);
            seen_ += QString::fromLocal8Bit(monitor_.readAllStandardOutput());
        }
        return seen_.contains(text);
    }
    QProcess monitor_;
    QString address_;
    // Only ever added to, because `count()` needs the whole output since the start.
    QString seen_;
    int marks_ = 0;
};

// Asked once a second, an absent or unable service costs one call, not one a second, until the
// bus says another program took its name.
TEST_F(DBusTest, AnAbsentOrUnableServiceIsAskedOnce) {
    struct Case {
        const char* name;
        std::shared_ptr<FakeObject> screenSaver;  // null: not on the bus
        int calls;                                // of GetSessionIdleTime in five questions
        double seconds;
    };
    const double nan = std::nan("");
    // The three silent services differ in how they fail, but each may cost one call for five
    // questions. A service that answers must be asked all five times, since its value changes.
    const Case cases[] = {
        {"absent", nullptr, 1, nan},
        {"answers NotSupported", idleNotSupported(), 1, nan},
        {"has no such method", idleService([](const QDBusMessage&) { return QDBusMessage(); }), 1,
         nan},
        {"answers", idleMilliseconds(4000), 5, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a monitor of its own, so the counts start from zero.
        BusCallCounter counter;
        const QString error = counter.start(busEnvironment->bus.address());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        FakeServices services(busEnvironment->bus.address(), QString::fromLatin1(c.name));
        if (c.screenSaver) {
            ASSERT_TRUE(services.add(kScreenSaver, kScreenSaverPath, c.screenSaver));
        }
        // With Wayland and X11 switched off, the answer can come from the two D-Bus services
        // alone, whatever desktop the test runs on.
        DesktopIdleTimeSource source(QDBusConnection::sessionBus(), clock, kBusOnly);
        for (int i = 0; i < 5; ++i) {
            const double seconds = source.systemIdleSeconds();
            // NaN is not equal even to itself, so whether the time is unknown is compared first
            // and the number only when there is one.
            EXPECT_EQ(std::isnan(seconds), std::isnan(c.seconds));
            if (!std::isnan(c.seconds)) {
                EXPECT_DOUBLE_EQ(seconds, c.seconds);
            }
            // Lets news about name owners arrive between questions, as in a running program. It
            // must not lead to another call when no owner has changed.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(counter.count(QStringLiteral("GetSessionIdleTime")), c.calls);
        EXPECT_EQ(counter.count(QStringLiteral("GetIdletime")), 1);  // the absent idle monitor
        // Gives the name up before the next case, which may need it absent or owned by another
        // fake.
        services.remove(kScreenSaver, kScreenSaverPath);
    }
}

// Asks until `expected` answers (the bus's owner news arrives through the event loop).
bool answersWithin(DesktopIdleTimeSource& source, DesktopIdleTimeSource::Source expected,
                   double seconds) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        // Asking is part of the loop, because a change of owner shows only in the answer to a
        // later question.
        const double answer = source.systemIdleSeconds();
        // Both have to match: the right source with an old value, or the right value from another
        // source, is not enough yet.
        if (source.answeredBy() == expected && answer == seconds) {
            return true;
        }
        QThread::msleep(5);
    }
    return false;
}

// Follows one source through several owners of the two names. A service that was silent is left
// alone until its name changes hands, and the idle monitor comes before the screen saver whenever
// it can answer.
TEST_F(DBusTest, AQuietServiceIsAskedAgainWhenItsOwnerChanges) {
    using Source = DesktopIdleTimeSource::Source;
    DesktopIdleTimeSource source(QDBusConnection::sessionBus(), clock, kBusOnly);
    // Both names are absent, so from here on the source has reason to leave both alone.
    EXPECT_TRUE(std::isnan(source.systemIdleSeconds()));
    EXPECT_EQ(source.answeredBy(), Source::none);

    // A screen saver service that appears later is found.
    ASSERT_TRUE(fakes.add(kScreenSaver, kScreenSaverPath, idleMilliseconds(4000)));
    EXPECT_TRUE(answersWithin(source, Source::screenSaver, 4.0));

    // An idle monitor that appears but cannot tell is asked once, then left alone.
    FakeServices first(busEnvironment->bus.address(), QStringLiteral("first-owner"));
    // Kept in a variable so that the calls it received can be counted.
    const auto unable = idleNotSupported();
    ASSERT_TRUE(first.add(kIdleMonitor, kIdleMonitorPath, unable));
    const QDeadlineTimer deadline(kWaitMs);
    // Runs until the new idle monitor has been asked once. The answers in the meantime have to
    // keep coming from the screen saver, so the failed attempt does not show to the caller.
    while (unable->calls().empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(source.systemIdleSeconds(), 4.0);
        QThread::msleep(5);
    }
    ASSERT_EQ(unable->calls().size(), 1u);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(source.systemIdleSeconds(), 4.0);
    }
    // Five more questions with the event loop running, and still the single call from before.
    EXPECT_EQ(unable->calls().size(), 1u);

    // Another program takes the name and answers: it is asked again and wins.
    first.remove(kIdleMonitor, kIdleMonitorPath);
    // A separate connection, so the bus reports a different owner for the same name.
    FakeServices second(busEnvironment->bus.address(), QStringLiteral("second-owner"));
    ASSERT_TRUE(second.add(kIdleMonitor, kIdleMonitorPath, idleMilliseconds(123456)));
    // 123456 milliseconds from the idle monitor replace the screen saver's 4.0, although the
    // screen saver still answers.
    EXPECT_TRUE(answersWithin(source, Source::idleMonitor, 123.456));

    // It leaves: the screen saver answers again at once.
    second.remove(kIdleMonitor, kIdleMonitorPath);
    // The screen saver has to be used again without an unknown time in its place for good.
    EXPECT_TRUE(answersWithin(source, Source::screenSaver, 4.0));
}

TEST_F(DBusTest, IdleTimeComesFromTheFirstSourceThatAnswers) {
    struct Case {
        const char* name;
        // Held as a QVariant so that a case can also send a value of the wrong type.
        std::optional<QVariant> mutter;       // reply of GetIdletime; nothing: not on the bus
        std::optional<QVariant> screenSaver;  // reply of GetSessionIdleTime
        double expected;                      // NaN: unknown
    };
    const double nan = std::nan("");
    // The idle monitor wins over a screen saver that would say 0.001. Its text "soon" is no
    // number, so the screen saver's 2500 gives 2.5. A 0 from it means that the user is active
    // right now and must not be taken for a missing answer.
    const Case cases[] = {
        {"mutter", QVariant::fromValue(qulonglong{123456}), QVariant::fromValue(quint32{1}),
         123.456},
        {"screen saver", std::nullopt, QVariant::fromValue(quint32{4000}), 4.0},
        {"mutter answers nonsense", QVariant(QStringLiteral("soon")),
         QVariant::fromValue(quint32{2500}), 2.5},
        {"nothing answers", std::nullopt, std::nullopt, nan},
        {"zero is an answer", QVariant::fromValue(qulonglong{0}), std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices services(busEnvironment->bus.address(), QString::fromLatin1(c.name));
        if (c.mutter) {
            ASSERT_TRUE(services.add(
                QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                std::make_shared<FakeObject>([v = *c.mutter](const QDBusMessage& call) {
                    return call.member() == QLatin1String("GetIdletime") ? reply(call, {v})
                                                                         : QDBusMessage();
                })));
        }
        if (c.screenSaver) {
            ASSERT_TRUE(services.add(
                QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("/org/freedesktop/ScreenSaver"),
                std::make_shared<FakeObject>([v = *c.screenSaver](const QDBusMessage& call) {
                    return call.member() == QLatin1String("GetSessionIdleTime") ? reply(call, {v})
                                                                                : QDBusMessage();
                })));
        }
        // A new source for each case, so a service that was silent in one case is not skipped in
        // the next.
        DesktopIdleTimeSource source(QDBusConnection::sessionBus(), clock, kBusOnly);
        const double seconds = source.systemIdleSeconds();
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(seconds)) << seconds;
        } else {
            EXPECT_DOUBLE_EQ(seconds, c.expected);
        }
    }
}

// Asked once a second, the idle query must never make the bus start a program: a desktop may
// have service files for idle or screen saver names that belong to another desktop.
TEST(DBusIdleTime, TheQueryStartsNoServiceOnDemand) {
    const testing::FakeClock clock;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString services = dir.filePath(QStringLiteral("services"));
    ASSERT_TRUE(QDir().mkpath(services));
    // Written by the program when it runs, so the file's existence is the proof of a start.
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString program = dir.filePath(QStringLiteral("start-service"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes the script's own path to the marker and ends without taking a bus name.
        script.write(QStringLiteral("#!/bin/sh\necho \"$0\" >> '%1'\n").arg(marker).toUtf8());
        // Closed before it is made executable, because Linux refuses to run a file that is still
        // open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (const char* name : {"org.gnome.Mutter.IdleMonitor", "org.freedesktop.ScreenSaver"}) {
        QFile file(services + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".service"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both service files start the same script, so one marker covers both names.
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
                       .arg(QLatin1String(name), program)
                       .toUtf8());
    }
    // A bus of its own, because it has to be started with the folder of service files made above.
    PrivateBus bus;
    const QString error = bus.startActivating(services);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString connectionName = QStringLiteral("activating");
    {
        // The block ends the life of this connection and of the source using it before the
        // connection is closed by name below.
        const QDBusConnection connection =
            QDBusConnection::connectToBus(bus.address(), connectionName);
        ASSERT_TRUE(connection.isConnected());
        // A call that started the program would wait for it to take the name, which it never
        // does, until the call times out: by then the program has written its marker.
        DesktopIdleTimeSource::Options options = kBusOnly;
        // Long enough for a started program to write its marker before the call gives up; with a
        // short limit the check could pass too early.
        options.callTimeout = std::chrono::milliseconds(5000);
        DesktopIdleTimeSource source(connection, clock, options);
        EXPECT_TRUE(std::isnan(source.systemIdleSeconds()));
        // An unknown time alone would prove little, since the script never answers. The missing
        // marker shows that nothing was started.
        EXPECT_FALSE(QFile::exists(marker));
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

}  // namespace
}  // namespace vertavo
