// One running instance per user: the session-bus channel on a private bus and the local-socket
// channel used without a bus. A second process hands its commands over; with nobody running,
// a command finds no one and starts nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

#include "app/instance_client.h"
#include "platform/linux/bus_instance_channel.h"
#include "platform/linux/desktop_tray_watch.h"
#include "platform/linux/local_instance_channel.h"
#include "platform/linux/local_instance_loader.h"
#include "platform/private_bus.h"
#include "platform/scoped_env.h"
#include "support/foreign_user.h"

namespace vertavo {
namespace {

using namespace vertavo::testing;

// Set up while the globals are initialised, before main() runs. The tests need sessionBus() and
// this address to mean the same bus, or a second channel would find nobody there.
BusEnvironment* const busEnvironment = addBusEnvironment();
// An upper limit for waits on the event loop; they end as soon as their condition holds, so a
// passing test does not spend it.
constexpr int kWaitMs = 5000;

// The running instance's side: records what it was asked and answers the status.
struct Instance {
    // The handler holds a plain pointer to this Instance, so it must not be called once the
    // Instance is gone. Where a claim is meant to succeed, the Instance is declared before the
    // channel and so outlives it.
    InstanceChannel::Handler handler() {
        return [this](InstanceCommand command) {
            received.push_back(command);
            // Commands other than status are answered with an empty text. That still counts as an
            // answer: senders see QString(), while std::nullopt means that nobody was reached.
            return command == InstanceCommand::status ? QStringLiteral("{\"state\":\"good\"}")
                                                      : QString();
        };
    }
    std::vector<InstanceCommand> received;
};

// A later process works from its own thread while this one serves on the event loop.
template <typename Work>
auto fromAnotherThread(Work work) {
    // Sending blocks until the answer comes, and the answer comes from this thread's event loop.
    // Called directly, the two would wait for each other; qWaitFor keeps the loop turning while
    // the work runs elsewhere.
    auto result = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    // After a timeout the expectation has failed, but get() still waits for the work to end. The
    // function therefore never returns while the work is using what it captured by reference.
    return result.get();
}

std::optional<QString> sendFromAnotherThread(InstanceChannel& channel, InstanceCommand command) {
    return fromAnotherThread([&] { return channel.send(command); });
}

// A connection of its own has its own unique name on the bus, so it looks like another process
// although it lives in this one. Qt keeps connections by name, so each use needs a different one.
QDBusConnection secondConnection(const QString& name) {
    return QDBusConnection::connectToBus(busEnvironment->bus.address(), name);
}

TEST(BusInstanceChannelTest, TheFirstOwnsTheNameAndALaterOneHandsItsCommandsOver) {
    Instance instance;
    BusInstanceChannel first(QDBusConnection::sessionBus());
    ASSERT_EQ(first.claim(instance.handler()), InstanceChannel::Claim::primary);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.vertavo.Vertavo")));

    // On the shared sessionBus() connection this channel would be the same bus client as the first
    // and could not play the later process.
    BusInstanceChannel second(secondConnection(QStringLiteral("second-launch")));
    Instance unused;
    EXPECT_EQ(second.claim(unused.handler()), InstanceChannel::Claim::another);
    EXPECT_EQ(sendFromAnotherThread(second, InstanceCommand::reopen), QString());
    EXPECT_EQ(sendFromAnotherThread(second, InstanceCommand::status),
              QStringLiteral("{\"state\":\"good\"}"));
    EXPECT_EQ(sendFromAnotherThread(second, InstanceCommand::togglePause), QString());
    // Each send returns before the next begins, so the order received is the order sent.
    EXPECT_EQ(instance.received,
              (std::vector<InstanceCommand>{InstanceCommand::reopen, InstanceCommand::status,
                                            InstanceCommand::togglePause}));
    // A claim that ends in another must not route commands to the loser's handler.
    EXPECT_TRUE(unused.received.empty());
}

TEST(BusInstanceChannelTest, OnlyTheCommandsAreExposed) {
    Instance instance;
    BusInstanceChannel first(QDBusConnection::sessionBus());
    ASSERT_EQ(first.claim(instance.handler()), InstanceChannel::Claim::primary);
    QDBusConnection other = secondConnection(QStringLiteral("prober"));
    // Builds raw calls instead of going through a channel's send(), which could not express an
    // unknown member or a surplus argument.
    const auto call = [&](const QString& interface, const QString& member,
                          const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.vertavo.Vertavo"), QStringLiteral("/org/vertavo/Vertavo"),
            interface, member);
        message.setArguments(arguments);
        // call() blocks for its reply, which the first channel gives on this thread's loop. The
        // lambda's captures stay valid because reply.get() ends the work before the message goes
        // out of scope.
        auto reply = std::async(std::launch::async, [&] { return other.call(message); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            kWaitMs));
        return reply.get();
    };
    const QString control = QStringLiteral("org.vertavo.Vertavo.Control");
    const QDBusMessage unknown = call(control, QStringLiteral("Shutdown"));
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(unknown.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    // A known name with an argument too many is refused as well, not served with the argument
    // ignored.
    EXPECT_EQ(call(control, QStringLiteral("Status"), {QStringLiteral("extra")}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {control})
            .type(),
        QDBusMessage::ErrorMessage);
    // Three refused calls so far, and none of them may have reached the handler.
    EXPECT_TRUE(instance.received.empty());
    // The same path and interface now work, so the refusals came from what was asked and not from
    // a wrong address.
    const QDBusMessage status = call(control, QStringLiteral("Status"));
    ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(status.arguments().value(0).toString(), QStringLiteral("{\"state\":\"good\"}"));
}

TEST(BusInstanceChannelTest, WithNobodyRunningACommandFindsNoOneAndStartsNothing) {
    BusInstanceChannel client(QDBusConnection::sessionBus());
    // An empty folder of its own keeps a real instance's socket from answering in place of nobody.
    QTemporaryDir runtime;
    LocalInstanceChannel local(runtime.filePath(QStringLiteral("vertavo.socket")));
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // Runs on this thread without a helper, as there is no instance here whose answer would need
    // the event loop. Both channels find nobody, which gives exit code 1, a line on the error
    // stream and nothing on the output.
    EXPECT_EQ(runInstanceCommand(InstanceCommand::status, {&client, &local}, outStream, errStream),
              1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(err, QStringLiteral("vertavo: Vertavo is not running.\n"));
    // The bus is shared between tests, so this also needs earlier channels to have released the
    // name when they were destroyed.
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.vertavo.Vertavo")));
}

TEST(BusInstanceChannelTest, NoBusIsNoChannel) {
    // Naming a connection that was never opened gives a disconnected one, which stands for a
    // machine without a session bus.
    BusInstanceChannel channel(QDBusConnection(QStringLiteral("never-connected")));
    Instance instance;
    EXPECT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::unavailable);
    EXPECT_EQ(channel.send(InstanceCommand::reopen), std::nullopt);
}

class LocalInstanceChannelTest : public ::testing::Test {
  protected:
    // The fixture is built anew for each test, so each starts without a socket. QTemporaryDir
    // makes its folder with mode 0700, which the channel's check of the folder accepts.
    QString socketPath() const { return runtime.filePath(QStringLiteral("vertavo.socket")); }
    QTemporaryDir runtime;
};

TEST_F(LocalInstanceChannelTest, TheFirstListensAndALaterOneHandsItsCommandsOver) {
    Instance instance;
    LocalInstanceChannel first(socketPath());
    ASSERT_EQ(first.claim(instance.handler()), InstanceChannel::Claim::primary);

    LocalInstanceChannel second(socketPath());
    Instance unused;
    // claim() also runs on the other thread here, leaving the first instance's loop free while the
    // second finds out who is listening.
    EXPECT_EQ(fromAnotherThread([&] { return second.claim(unused.handler()); }),
              InstanceChannel::Claim::another);
    EXPECT_EQ(sendFromAnotherThread(second, InstanceCommand::reopen), QString());
    EXPECT_EQ(sendFromAnotherThread(second, InstanceCommand::status),
              QStringLiteral("{\"state\":\"good\"}"));
    EXPECT_EQ(instance.received,
              (std::vector<InstanceCommand>{InstanceCommand::reopen, InstanceCommand::status}));
}

// After a crash the socket file stays behind but refuses connections; the next start takes
// it over.
TEST_F(LocalInstanceChannelTest, AStaleSocketIsReplaced) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    // Strictly less leaves room for the closing zero byte, which the zeroed address already holds
    // after the copied path.
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    // bind() creates the file at the path, and closing the descriptor does not remove it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // bound, never listening: as a killed instance leaves it
    ASSERT_TRUE(QFile::exists(socketPath()));

    LocalInstanceChannel client(socketPath());
    EXPECT_EQ(client.send(InstanceCommand::status), std::nullopt);

    Instance instance;
    LocalInstanceChannel first(socketPath());
    EXPECT_EQ(first.claim(instance.handler()), InstanceChannel::Claim::primary);
    // The client that reached nobody before now gets through: an earlier failure is not
    // remembered.
    EXPECT_EQ(sendFromAnotherThread(client, InstanceCommand::stop), QString());
    EXPECT_EQ(instance.received, std::vector<InstanceCommand>{InstanceCommand::stop});
}

TEST_F(LocalInstanceChannelTest, WithoutARuntimeFolderThereIsNoChannel) {
    // The four settings live to the end of the test, each later one replacing the value before it;
    // they are destroyed in reverse order.
    ScopedEnv unset("XDG_RUNTIME_DIR", {}, true);
    EXPECT_EQ(LocalInstanceChannel::defaultSocketPath(), QString());
    // The XDG base directory specification asks for absolute paths, so a relative one counts as no
    // folder at all.
    ScopedEnv relative("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(LocalInstanceChannel::defaultSocketPath(), QString());
    ScopedEnv real("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(LocalInstanceChannel::defaultSocketPath(),
              runtime.filePath(QStringLiteral("org.vertavo.Vertavo.socket")));

    // Must come before the channel below is built without a path, or it would see the usable
    // folder set above.
    ScopedEnv none("XDG_RUNTIME_DIR", {}, true);
    LocalInstanceChannel channel;
    Instance instance;
    EXPECT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::unavailable);
    EXPECT_EQ(channel.send(InstanceCommand::reopen), std::nullopt);
}

// lstat() reports a link itself and not its target. The result holds the file type as well as the
// permissions; 0 means that nothing could be read there.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Where others can create names (or the folder is not ours), anyone could listen on our path
// first: no channel, and nothing is made there.
TEST_F(LocalInstanceChannelTest, ARuntimeFolderOthersCanWriteOrThatIsNotOursIsRefused) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    // One folder serves all the cases, and each case has one fault: the first three are ours with
    // too wide a mode, the last has a private mode but a foreign owner.
    const QByteArray folder = QFile::encodeName(runtime.path());
    for (const Case& c :
         {Case{"sticky, world-writable", 01777, ::geteuid()},
          Case{"world-writable", 0777, ::geteuid()}, Case{"group-writable", 0770, ::geteuid()},
          Case{"another user's", 0700, ForeignUser::kUid}}) {
        SCOPED_TRACE(c.name);
        if (c.owner != ::geteuid() && ::geteuid() != 0) {
            continue;  // only root can give a folder away
        }
        ASSERT_EQ(::chmod(folder.constData(), c.mode), 0);
        // A group of -1 leaves the group as it is.
        ASSERT_EQ(::chown(folder.constData(), c.owner, static_cast<gid_t>(-1)), 0);
        Instance instance;
        LocalInstanceChannel channel(socketPath());
        EXPECT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::unavailable);
        EXPECT_EQ(channel.send(InstanceCommand::status), std::nullopt);
        // Qt lists sockets only with QDir::System, so without it a socket left behind would go
        // unnoticed.
        EXPECT_TRUE(
            QDir(runtime.path())
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
    // With owner and mode put right the same path is accepted, so the refusals were about the
    // folder and nothing else.
    ASSERT_EQ(::chown(folder.constData(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    Instance instance;
    LocalInstanceChannel channel(socketPath());
    EXPECT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::primary);
}

// Whatever else stands at the socket path (a file, a folder, a link, another user's dead
// socket) is left alone, and there is no channel.
TEST_F(LocalInstanceChannelTest, OnlyADeadSocketOfOursIsRemoved) {
    const QByteArray path = QFile::encodeName(socketPath());
    // Leaves a socket file that nobody listens on, at the path under test; false means it could
    // not be bound.
    const auto deadSocket = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    };
    struct Case {
        const char* name;
        // Puts the obstacle in place and returns whether that worked; a case that cannot be set up
        // is passed over.
        std::function<bool()> make;
    };
    const std::vector<Case> cases = {
        {"file",
         [&] {
             QFile file(socketPath());
             return file.open(QIODevice::WriteOnly) && file.write("mine") == 4;
         }},
        {"folder", [&] { return QDir().mkdir(socketPath()); }},
        {"link", [&] { return ::symlink("/nonexistent/socket", path.constData()) == 0; }},
        {"another user's socket",
         [&] {
             // The check for root comes first, so an ordinary user's run does not leave a dead
             // socket of its own in the way. lchown() changes the entry itself and would not
             // follow a link.
             return ::geteuid() == 0 && deadSocket() &&
                    ::lchown(path.constData(), ForeignUser::kUid, ForeignUser::kUid) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make()) {
            continue;  // giving a file away needs root
        }
        // Taken before the claim. Because the type is part of the mode, a file replaced by a
        // socket would show as a difference too.
        const mode_t before = modeOf(socketPath());
        Instance instance;
        LocalInstanceChannel channel(socketPath());
        EXPECT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::unavailable);
        EXPECT_EQ(modeOf(socketPath()), before) << "still there, untouched";
        // The first call clears the folder, the second the file, link or socket, so the path is
        // free for the next case.
        QDir(socketPath()).removeRecursively();
        QFile::remove(socketPath());
    }
}

// Another user listening on our path first (in a folder we own: the socket was moved there)
// is no instance to hand commands to, hears nothing and is not replaced.
TEST_F(LocalInstanceChannelTest, AListenerOfAnotherUserIsNeitherTrustedNorReplaced) {
    if (const QString why = ForeignUser::unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 01777), 0);
    ForeignUser other(QStringLiteral(VERTAVO_FOREIGN_SOCKET));
    const QString squat = open.filePath(QStringLiteral("squat.socket"));
    const QString error = other.listen(squat, QStringLiteral("{\"state\":\"squatter\"}"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // A rename keeps the socket's owner and its listener. The folder now passes its own check, so
    // the refusal has to come from who owns or serves the socket.
    ASSERT_TRUE(QFile::rename(squat, socketPath()));

    Instance instance;
    LocalInstanceChannel channel(socketPath());
    EXPECT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::unavailable);
    EXPECT_EQ(channel.send(InstanceCommand::status), std::nullopt);
    EXPECT_TRUE(S_ISSOCK(modeOf(socketPath())));
    EXPECT_EQ(other.heard(), QString()) << "no command reached it";
}

// The instance serves its own user only, even when the socket can be reached by others.
TEST_F(LocalInstanceChannelTest, ACommandFromAnotherUserIsNotServed) {
    if (const QString why = ForeignUser::unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    Instance instance;
    LocalInstanceChannel channel(socketPath());
    ASSERT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::primary);
    // The reverse direction: mode 0711 lets others pass through the folder, and 0777 below lets
    // them connect, since Linux asks for write permission on the socket. File modes no longer stop
    // them, so the instance has to tell users apart itself.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0777), 0);

    const ForeignUser other(QStringLiteral(VERTAVO_FOREIGN_SOCKET));
    EXPECT_EQ(other.ask(socketPath(), QStringLiteral("Status")), QString());
    EXPECT_EQ(other.ask(socketPath(), QStringLiteral("Quit")), QString());
    // The empty answers alone would not show this: Quit has no text to return even when it is
    // served.
    EXPECT_TRUE(instance.received.empty());
    EXPECT_EQ(sendFromAnotherThread(channel, InstanceCommand::status),
              QStringLiteral("{\"state\":\"good\"}"))
        << "its own user still gets through";
}

// The program loads the channel from its module only when it is used.
TEST_F(LocalInstanceChannelTest, TheModuleIsLoadedWhenFirstUsedAndServesAsTheChannel) {
    Instance instance;
    OnDemandLocalChannel first(VERTAVO_LOCAL_INSTANCE_MODULE, socketPath());
    ASSERT_EQ(first.claim(instance.handler()), InstanceChannel::Claim::primary);
    EXPECT_EQ(first.loadError(), "");

    // A second object with the same module and path plays the later process.
    OnDemandLocalChannel second(VERTAVO_LOCAL_INSTANCE_MODULE, socketPath());
    Instance unused;
    EXPECT_EQ(fromAnotherThread([&] { return second.claim(unused.handler()); }),
              InstanceChannel::Claim::another);
    EXPECT_EQ(sendFromAnotherThread(second, InstanceCommand::status),
              QStringLiteral("{\"state\":\"good\"}"));
    EXPECT_EQ(instance.received, std::vector<InstanceCommand>{InstanceCommand::status});
}

TEST_F(LocalInstanceChannelTest, AMissingModuleIsNoChannelAndSaysWhy) {
    // The folder is fresh, so this path is known to hold no module.
    const std::string missing = runtime.filePath(QStringLiteral("local-instance.so")).toStdString();
    OnDemandLocalChannel channel(missing, socketPath());
    Instance instance;
    EXPECT_EQ(channel.claim(instance.handler()), InstanceChannel::Claim::unavailable);
    EXPECT_EQ(channel.send(InstanceCommand::reopen), std::nullopt);
    // The reason names the path that was tried, so the exact text depends on this run's temporary
    // folder.
    EXPECT_EQ(channel.loadError(),
              "the local socket link is not installed (" + missing + " is missing)");
    EXPECT_FALSE(QFile::exists(socketPath()));
}

// The tray watch on the session bus: a StatusNotifierWatcher with a host is a tray, one that
// gets its host later becomes one when it says so.
class TrayWatchTest : public ::testing::Test {
  protected:
    // The fake answers one question, the property that tells whether a host is there. value(1) is
    // the property's name in a Get call, and is simply invalid, not out of range, when arguments
    // are missing.
    bool addWatcher() {
        watcher = std::make_shared<FakeObject>([this](const QDBusMessage& call) {
            if (call.member() != QLatin1String("Get") ||
                call.arguments().value(1).toString() !=
                    QLatin1String("IsStatusNotifierHostRegistered")) {
                return QDBusMessage();
            }
            QDBusMessage reply = call.createReply();
            // Get returns its value wrapped in a D-Bus variant, hence QDBusVariant. The flag is
            // read at each call, so a later change shows in the next answer.
            reply << QVariant::fromValue(QDBusVariant(hostRegistered.load()));
            return reply;
        });
        return fakes.add(QStringLiteral("org.kde.StatusNotifierWatcher"),
                         QStringLiteral("/StatusNotifierWatcher"), watcher);
    }

    FakeServices fakes{
        busEnvironment->bus.address(),
        QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    // Atomic, so a test can change it even if the fake reads it on another thread.
    std::atomic<bool> hostRegistered{false};
    std::shared_ptr<FakeObject> watcher;
};

TEST_F(TrayWatchTest, AWatcherWithAHostIsATray) {
    hostRegistered = true;
    ASSERT_TRUE(addWatcher());
    DesktopTrayWatch watch;
    QSignalSpy found(&watch, &DesktopTrayWatch::found);
    watch.start();
    // The signal has to come from the event loop, so that a caller can still connect after
    // start(). The wait below relies on it too: it sees only signals sent after it begins.
    EXPECT_EQ(found.count(), 0) << "never inside start()";
    ASSERT_TRUE(found.wait(kWaitMs));
    EXPECT_TRUE(watch.hasFound());
    EXPECT_TRUE(watch.foundStatusNotifierHost()) << "the icon goes to the watcher's host";
    // Gives a second, unwanted signal the chance to arrive before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(found.count(), 1);
}

TEST_F(TrayWatchTest, AWatcherThatComesLaterWithoutAHostWaitsForIt) {
    DesktopTrayWatch watch;
    QSignalSpy found(&watch, &DesktopTrayWatch::found);
    std::size_t asksBeforeFound = 0;
    // Runs while found is being emitted, so it counts the questions asked up to that moment and
    // not those that come later.
    QObject::connect(&watch, &DesktopTrayWatch::found, &watch,
                     [&] { asksBeforeFound = watcher->calls(QStringLiteral("Get")).size(); });
    watch.start();
    ASSERT_TRUE(addWatcher());
    // Its appearance is asked about; the answer is "no host".
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !watcher->calls(QStringLiteral("Get")).empty(); }, kWaitMs));
    // The flag has to change before the signal goes out: the watch asks again when it hears the
    // signal, and would otherwise get "no host" once more.
    hostRegistered = true;
    ASSERT_TRUE(fakes.emitSignal(QStringLiteral("/StatusNotifierWatcher"),
                                 QStringLiteral("org.kde.StatusNotifierWatcher"),
                                 QStringLiteral("StatusNotifierHostRegistered"), {}));
    ASSERT_TRUE(found.wait(kWaitMs));
    EXPECT_EQ(found.count(), 1);
    // The first Get is answered false and the one after the signal true, which makes two. A count
    // of 1 would mean that the watch believed the signal, or the first answer, without asking
    // again.
    EXPECT_GE(asksBeforeFound, 2u) << "found only on the answer given after the host came";
}

}  // namespace
}  // namespace vertavo
