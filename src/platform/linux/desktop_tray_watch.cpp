#include "platform/linux/desktop_tray_watch.h"

#include "platform/linux/x11_selection.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace vertavo {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int kXEmbedPollMs = 1000;
constexpr int kHostGraceChecks = 2;
constexpr int kWatcherAnswerMs = 2000;

}  // namespace

DesktopTrayWatch::DesktopTrayWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    xembedPoll_.setInterval(kXEmbedPollMs);
    connect(&xembedPoll_, &QTimer::timeout, this, &DesktopTrayWatch::checkXEmbed);
}

DesktopTrayWatch::~DesktopTrayWatch() = default;

void DesktopTrayWatch::start() {
    if (bus_.isConnected()) {
        serviceWatcher_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                                  QDBusServiceWatcher::WatchForRegistration, this);
        connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            watcherSeen_ = true;
            askWatcher();
        });
        // A watcher that exists without a host yet says so when the panel registers one.
        bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                     QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
        askWatcher();
    }
    // The first look comes on a later turn, so found() never fires inside start().
    QMetaObject::invokeMethod(this, &DesktopTrayWatch::checkXEmbed, Qt::QueuedConnection);
    xembedPoll_.start();
}

void DesktopTrayWatch::hostRegistered() {
    askWatcher();
}

void DesktopTrayWatch::askWatcher() {
    if (found_) {
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    // A frozen watcher must not hold an XEmbed tray back for the bus's default 25 s.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get, kWatcherAnswerMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                watcherAnswered_ = true;
                watcherSeen_ = watcherSeen_ || reply.isValid();
                if (reply.isValid() && reply.value().variant().toBool()) {
                    report(true);
                }
            });
}

void DesktopTrayWatch::checkXEmbed() {
    if (found_ || !xembedTrayPresent()) {
        return;
    }
    // A panel may be both (xfce4-panel is): until the bus has said whether a watcher with a
    // host exists, an XEmbed tray is not yet the answer, since Qt would use the watcher anyway.
    if (bus_.isConnected() && !watcherAnswered_) {
        return;
    }
    // A StatusNotifierWatcher without a host yet may be a panel still starting (or one that
    // bridges XEmbed icons into its own items): give its host a little time, since Qt would
    // settle on XEmbed for good.
    if (watcherSeen_ && xembedSightings_++ < kHostGraceChecks) {
        return;
    }
    report(false);
}

void DesktopTrayWatch::report(bool statusNotifierHost) {
    if (found_) {
        return;
    }
    found_ = true;
    statusNotifierHost_ = statusNotifierHost;
    xembedPoll_.stop();
    emit found();
}

bool DesktopTrayWatch::xembedTrayPresent() {
    return x11ScreenSelectionOwned("_NET_SYSTEM_TRAY_S").value_or(false);
}

}  // namespace vertavo
