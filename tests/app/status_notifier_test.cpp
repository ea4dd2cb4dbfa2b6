// Our StatusNotifierItem and its exported menu on a private bus, called as a panel's host calls
// them: from a connection of its own, through real messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <optional>
#include <vector>

#include "app/popover_window.h"
#include "platform/linux/status_notifier_item.h"
#include "platform/private_bus.h"

namespace vertavo {
namespace {

using testing::FakeObject;
using testing::FakeServices;

// Upper bound in milliseconds. QTest::qWaitFor returns as soon as its condition holds, so the full
// time is spent only when a check is about to fail.
constexpr int kWaitMs = 5000;
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// Initialised at namespace scope, so the call runs before main and the pointer is set by the time
// a fixture reads the bus address from it.
testing::BusEnvironment* const busEnvironment = testing::addBusEnvironment();

// What a host hears of an item: the signals it sends.
class SignalLog final : public QObject {
    Q_OBJECT

  public slots:
    // Both vectors grow together, so the same index in `names` and `messages` means the same
    // signal. The slot takes the whole QDBusMessage because `listen` connects without naming a
    // signal, and the name then has to come from member().
    void heard(const QDBusMessage& message) {
        names.push_back(message.member());
        messages.push_back(message);
    }

  public:  // NOLINT(readability-redundant-access-specifiers): after Qt's slots section
    std::vector<QString> names;
    std::vector<QDBusMessage> messages;
};

// Each test gets its own fake watcher, host connection and item. Host and item share one thread,
// so every wait has to keep the event loop running; a blocking wait would stop the side that must
// answer.
class StatusNotifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before any message is built, since QtDBus can marshal a custom type such as
        // MenuEvents only after it has been registered.
        registerTrayBusTypes();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(host.isConnected());
        // Only the registration call gets a reply; any other member gets a default-constructed
        // message, whose type is InvalidMessage.
        watcher = std::make_shared<FakeObject>([](const QDBusMessage& call) {
            return call.member() == QLatin1String("RegisterStatusNotifierItem") ? call.createReply()
                                                                                : QDBusMessage();
        });
        // The watcher takes its name here, before a test calls item.show(), so the first
        // registration finds it on the bus.
        ASSERT_TRUE(fakes.add(QStringLiteral("org.kde.StatusNotifierWatcher"),
                              QStringLiteral("/StatusNotifierWatcher"), watcher));
    }

    // Drops the name from QtDBus's table. Otherwise connectToBus in the next test would return the
    // connection already stored under "host" instead of opening a new one.
    void TearDown() override { QDBusConnection::disconnectFromBus(hostName); }

    // A call from the host's connection; the test's thread keeps serving the item meanwhile.
    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(item.serviceName(), path, interface, member);
        message.setArguments(arguments);
        // Asynchronous because the answer is produced by this same thread: a blocking call would
        // wait for an item that could not run.
        QDBusPendingCall pending = host.asyncCall(message, kWaitMs);
        // The extra second lets the D-Bus timeout fire first. An unanswered call then finishes at
        // 5000 ms with an error reply, which the caller can print, before this wait gives up at
        // 6000 ms.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, kWaitMs + 1000));
        return pending.reply();
    }

    // Get wraps its value in a D-Bus variant, so two layers come off here. A failed call yields an
    // invalid QVariant, which toBool() reads as false; the check on the reply type is therefore
    // what exposes a failure when a test expects false.
    QVariant property(const QString& name) {
        const QDBusMessage reply = call(QLatin1String(StatusNotifierItem::itemPath),
                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {kItemInterface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty()
                   ? QVariant()
                   : reply.arguments().at(0).value<QDBusVariant>().variant();
    }

    void listen(SignalLog& log, const QString& path, const QString& interface) {
        // The empty signal name subscribes to every signal of this interface on this path, so
        // unexpected ones reach the log too. A failed ASSERT leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(host.connect(item.serviceName(), path, interface, QString(), &log,
                                 SLOT(heard(QDBusMessage))));
    }

    // Members are built while their test is already the current one, so current_test_info() is not
    // null here.
    FakeServices fakes{
        busEnvironment->bus.address(),
        QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    std::shared_ptr<FakeObject> watcher;
    // Must stay above `host`: members are initialised in the order of declaration, and the
    // initialiser of `host` reads this name.
    const QString hostName = QStringLiteral("host");
    QDBusConnection host = QDBusConnection::connectToBus(busEnvironment->bus.address(), hostName);
    StatusNotifierItem item;
};

TEST_F(StatusNotifierTest, RegistersUnderItsNameAndAgainWhenTheWatcherComesBack) {
    item.show();
    // Waits for exactly one call, so two registrations arriving together would fail as well as
    // none.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watcher->calls(QStringLiteral("RegisterStatusNotifierItem")).size() == 1; },
        kWaitMs));
    EXPECT_EQ(watcher->calls(QStringLiteral("RegisterStatusNotifierItem"))[0].arguments().value(0),
              QVariant(item.serviceName()));
    EXPECT_TRUE(item.serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
    EXPECT_EQ(property(QStringLiteral("Title")).toString(), QStringLiteral("Vertavo"));
    EXPECT_EQ(property(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_FALSE(property(QStringLiteral("ItemIsMenu")).toBool()) << "a left click is ours";
    EXPECT_EQ(property(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QLatin1String(StatusNotifierItem::menuPath));

    // The panel restarts: its new watcher hears of the item again.
    fakes.remove(QStringLiteral("org.kde.StatusNotifierWatcher"),
                 QStringLiteral("/StatusNotifierWatcher"));
    // A new object starts with an empty call log, so the single call awaited below can't be the
    // first registration. The test doesn't call show() again: the item has to notice by itself
    // that the name is back.
    auto again =
        std::make_shared<FakeObject>([](const QDBusMessage& call) { return call.createReply(); });
    ASSERT_TRUE(fakes.add(QStringLiteral("org.kde.StatusNotifierWatcher"),
                          QStringLiteral("/StatusNotifierWatcher"), again));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return again->calls(QStringLiteral("RegisterStatusNotifierItem")).size() == 1; },
        kWaitMs));
}

TEST_F(StatusNotifierTest, ActivateOpensThePopoverAtTheHostsPoint) {
    std::vector<std::optional<QPoint>> triggers;
    auto* content = new QLabel(QStringLiteral("content"));
    // The fixed size makes the popover's expected rectangle computable below.
    content->setFixedSize(200, 150);
    PopoverWindow popover(content);
    item.onTrigger = [&](std::optional<QPoint> at) {
        triggers.push_back(at);
        popover.showNear(std::nullopt, at);
    };
    item.show();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // Halfway across the available area and 12 px below its top edge. With an area of 800 px width
    // starting at 0, 0 this is 400, 12.
    const QPoint at = area.topLeft() + QPoint(area.width() / 2, 12);

    const QDBusMessage reply = call(QLatin1String(StatusNotifierItem::itemPath), kItemInterface,
                                    QStringLiteral("Activate"), {at.x(), at.y()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The reply to Activate doesn't prove that the callback has run, so the trigger is awaited
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !triggers.empty(); }, kWaitMs));
    EXPECT_EQ(triggers[0], at);
    ASSERT_TRUE(popover.isVisible());
    // Centred under the point, 4 px below it: 100 is half the content's width. For the point 400,
    // 12 the rectangle starts at 300, 16.
    EXPECT_EQ(popover.geometry(), QRect(at.x() - 100, at.y() + 4, 200, 150));

    // A host that knows no place sends 0, 0.
    call(QLatin1String(StatusNotifierItem::itemPath), kItemInterface, QStringLiteral("Activate"),
         {0, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggers.size() == 2; }, kWaitMs));
    EXPECT_EQ(triggers[1], std::nullopt);
}

TEST_F(StatusNotifierTest, IconAndTooltipGoOutAsPixmapsAndTextAndAreAnnounced) {
    item.show();
    SignalLog log;
    listen(log, QLatin1String(StatusNotifierItem::itemPath), kItemInterface);

    QPixmap red(48, 48);
    red.fill(QColor(255, 0, 0));
    item.setIcon(QIcon(red));
    item.setToolTip(QStringLiteral("Vertavo · Upright"));
    // Waits for two or more, then compares the whole list, so a wrong order or an extra signal
    // already received fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.names.size() >= 2; }, kWaitMs));
    EXPECT_EQ(log.names,
              (std::vector<QString>{QStringLiteral("NewIcon"), QStringLiteral("NewToolTip")}));

    // The property arrives as a still marshalled QDBusArgument, which qdbus_cast unpacks into the
    // list type.
    const auto pixmaps = qdbus_cast<TrayPixmaps>(property(QStringLiteral("IconPixmap")));
    // The loop below would pass without checking anything if the list were empty.
    ASSERT_FALSE(pixmaps.isEmpty());
    for (const TrayPixmap& pixmap : pixmaps) {
        SCOPED_TRACE(pixmap.width);
        EXPECT_EQ(pixmap.width, pixmap.height);
        // Four bytes per pixel: a 22 px square has 22 * 22 * 4 = 1936 bytes.
        ASSERT_EQ(pixmap.argb.size(), pixmap.width * pixmap.height * 4);
        // Opaque red, alpha first, in network byte order.
        EXPECT_EQ(pixmap.argb.left(4), QByteArray::fromHex("ffff0000"));
    }
    // The source pixmap is 48 px, so a 22 px entry shows that the item scales the icon itself.
    EXPECT_TRUE(std::any_of(pixmaps.begin(), pixmaps.end(),
                            [](const TrayPixmap& p) { return p.width == 22; }));
    const auto tip = qdbus_cast<TrayToolTip>(property(QStringLiteral("ToolTip")));
    EXPECT_EQ(tip.title, QStringLiteral("Vertavo · Upright"));
    EXPECT_EQ(tip.text, QString());
}

TEST_F(StatusNotifierTest, TheMenuIsExportedAsItIsAndAClickTriggersItsAction) {
    QMenu menu;
    int started = 0;
    int stopped = 0;
    menu.addAction(QStringLiteral("Start monitoring"), [&] { ++started; });
    QAction* stop = menu.addAction(QStringLiteral("Stop monitoring"), [&] { ++stopped; });
    stop->setEnabled(false);
    QAction* hidden = menu.addAction(QStringLiteral("Calibrate…"));
    hidden->setVisible(false);
    menu.addAction(QStringLiteral("Settings && history"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Quit my_app"));
    item.setContextMenu(&menu);
    item.show();
    const QString menuPath = QLatin1String(StatusNotifierItem::menuPath);

    // Asks for the tree from the root (0), at any depth (-1), with all properties (empty list). If
    // the reply doesn't hold two values, the result stays zeroed and empty, and the checks on it
    // fail without reading missing arguments.
    auto layout = [&] {
        const QDBusMessage reply =
            call(menuPath, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        std::pair<uint, MenuLayout> result{};
        if (reply.arguments().size() == 2) {
            result.first = reply.arguments().at(0).toUInt();
            result.second = qdbus_cast<MenuLayout>(reply.arguments().at(1));
        }
        return result;
    };
    const auto [revision, root] = layout();
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value(QStringLiteral("children-display")),
              QVariant(QStringLiteral("submenu")));
    // Whole maps are compared, so default values such as enabled = true must be left out by the
    // item. Calibrate was only hidden, but Qt disables a hidden action too. Labels change from
    // Qt's mnemonic syntax to the menu protocol's: "&&" becomes a plain "&", a single "&" becomes
    // "_", and a literal "_" is doubled, so "&Quit my_app" turns into "_Quit my__app".
    const std::vector<QVariantMap> expected = {
        {{"label", QStringLiteral("Start monitoring")}},
        {{"label", QStringLiteral("Stop monitoring")}, {"enabled", false}},
        {{"label", QStringLiteral("Calibrate…")}, {"enabled", false}, {"visible", false}},
        {{"label", QStringLiteral("Settings & history")}},
        {{"type", QStringLiteral("separator")}},
        {{"label", QStringLiteral("_Quit my__app")}},
    };
    // Fatal on a mismatch, because the loop and the ids below index into the children. Hidden
    // entries and separators count, which gives six.
    ASSERT_EQ(root.children.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(root.children[static_cast<qsizetype>(i)].properties, expected[i]);
        EXPECT_TRUE(root.children[static_cast<qsizetype>(i)].children.isEmpty());
    }
    const int startId = root.children[0].id;
    const int stopId = root.children[1].id;

    // A click on an entry triggers its action, after the reply; a disabled one does nothing.
    EXPECT_EQ(call(menuPath, kMenuInterface, QStringLiteral("Event"),
                   {startId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return started == 1; }, kWaitMs));
    // One id belongs to the disabled entry, the other to no entry at all.
    const MenuEvents events{{stopId, QStringLiteral("clicked"), QDBusVariant(0), 0},
                            {9999, QStringLiteral("clicked"), QDBusVariant(0), 0}};
    const QDBusMessage group =
        call(menuPath, kMenuInterface, QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
    ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage) << group.errorMessage().toStdString();
    // Only 9999 comes back: a click on a disabled entry is ignored but isn't an error.
    EXPECT_EQ(qdbus_cast<QList<int>>(group.arguments().value(0)), QList<int>{9999})
        << "the unknown entry is the error";
    // A triggered action runs after the reply, so pending events are processed first; otherwise
    // the counters could be read too early and pass wrongly.
    QCoreApplication::processEvents();
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(started, 1);

    // A change to an entry is announced once with a new revision, and the layout shows it.
    SignalLog log;
    listen(log, menuPath, kMenuInterface);
    // Both changes happen without a return to the event loop, so they're expected to be merged
    // into one announcement.
    stop->setEnabled(true);
    stop->setText(QStringLiteral("Pause"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.names.empty(); }, kWaitMs));
    // One more turn of the event loop, so that a second signal already waiting would show up in
    // the exact comparison that follows.
    QTest::qWait(0);
    EXPECT_EQ(log.names, std::vector<QString>{QStringLiteral("LayoutUpdated")});
    EXPECT_GT(log.messages[0].arguments().value(0).toUInt(), revision);
    const auto [later, changed] = layout();
    // Equality means that nothing raised the revision again between the announcement and this
    // reading.
    EXPECT_EQ(later, log.messages[0].arguments().value(0).toUInt());
    // With the entry enabled again, its "enabled" key is gone and only the label remains. value(1)
    // yields an empty entry if the list is too short, so the comparison fails instead of reading
    // out of range.
    EXPECT_EQ(changed.children.value(1).properties,
              (QVariantMap{{"label", QStringLiteral("Pause")}}));
    EXPECT_EQ(changed.children.value(1).id, stopId) << "an entry keeps its id";
}

}  // namespace
}  // namespace vertavo

#include "status_notifier_test.moc"
