/*
 * Sends notifications to the desktop's server over D-Bus without blocking. Both authorization
 * methods go through askServer(), which treats any answer from the server as permission. post()
 * sends a request and stores the returned id under the request's identifier, so the next post with
 * that identifier replaces the notification. Closed notifications and a change of server remove
 * stored ids.
 */
#include "platform/linux/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "core/app_identity.h"

namespace vertavo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus)) {
    // Without a bus nothing is subscribed and watcher_ stays null; the other methods check the
    // connection themselves.
    if (!bus_.isConnected()) {
        return;
    }
    // The slot is matched by its text signature, and its two quint32 parameters correspond to the
    // signal's id and reason. Changing them breaks the link without a compile error.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(quint32, quint32)));
    // A new server numbers its notifications afresh.
    watcher_ =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { serverIds_.clear(); });
}

DesktopNotifier::~DesktopNotifier() {
    if (bus_.isConnected()) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(quint32, quint32)));
    }
}

// The handler runs later from the event loop, not inside this call. It is dropped if this object
// is destroyed first, because the timer and the watcher are both tied to it.
void DesktopNotifier::askServer(std::function<void(bool answered)> done) {
    if (!bus_.isConnected()) {
        // Answer later, as a server would.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return;
    }
    const auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // An error reply or no reply within kCallTimeoutMs counts as not answered.
                done(!w->isError());
            });
}

void DesktopNotifier::authorizationStatus(StatusHandler done) {
    askServer([done = std::move(done)](bool answered) {
        done(answered ? NotificationAuthorizationStatus::authorized
                      : NotificationAuthorizationStatus::denied);
    });
}

void DesktopNotifier::requestAuthorization(GrantHandler done) {
    askServer([done = std::move(done)](bool answered) { done(answered); });
}

void DesktopNotifier::post(const NotificationRequest& request) {
    if (!bus_.isConnected()) {
        return;
    }
    auto call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Lets the server find our desktop entry (name, icon, per-application settings).
    QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kApplicationId)}};
    // The order and types are fixed by the Notify method: application name, id to replace, icon,
    // title, body, actions, hints, timeout. An id of 0 asks for a new notification, and -1 leaves
    // the display time to the server.
    call << QStringLiteral("Vertavo") << serverId(request.identifier) << QString()
         << QString::fromStdString(request.title) << QString::fromStdString(request.body)
         << QStringList() << hints << static_cast<qint32>(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = request.identifier](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<quint32> reply = *w;
                // A failed call or an id of 0 leaves the stored mapping alone. If the first post
                // returns 7, the next one with the same identifier sends 7 as the id to replace.
                if (reply.isValid() && reply.value() != 0) {
                    serverIds_[identifier] = reply.value();
                }
                emit postAnswered();
            });
}

quint32 DesktopNotifier::serverId(const std::string& identifier) const {
    const auto it = serverIds_.find(identifier);
    return it == serverIds_.end() ? 0 : it->second;
}

// The map is keyed by identifier, so the id has to be searched among the values. Closings of other
// programs' notifications match nothing unless they share a stored id. Taking the iterator
// returned by erase keeps the loop valid.
void DesktopNotifier::notificationClosed(quint32 id, quint32 /*reason*/) {
    for (auto it = serverIds_.begin(); it != serverIds_.end();) {
        it = it->second == id ? serverIds_.erase(it) : std::next(it);
    }
}

}  // namespace vertavo
