/*
 * Turns D-Bus signals from the login manager and screen savers into SystemEvent calls to the
 * registered observers. Sleep signals go straight to deliver(); lock, screen saver and session
 * property changes first update locked_ or inactive_, and publishSessionState() delivers only when
 * the combined state flips. The constructor starts an asynchronous search for the session to
 * follow: findSession(), with findDisplaySession() as its fallback, ends in followSession() or in
 * sessionLookupFinished(false). Replies and signals arrive through the event loop, so nothing is
 * reported without one.
 */
#include "platform/linux/logind_system_events.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <vector>

namespace vertavo {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kUser = QStringLiteral("org.freedesktop.login1.User");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Session bus services that announce a screen saver or lock screen going up or down.
struct ScreenSaverService {
    // Serves as the interface name as well when the signal is subscribed.
    const char* service;
    const char* path;
};
constexpr ScreenSaverService kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

// Values in a property map can arrive still wrapped in a QDBusVariant. applySessionProperty()
// accepts plain bools only and would ignore a wrapped one.
QVariant unwrap(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

LogindSystemEvents::LogindSystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus,
                                       QObject* parent)
    : QObject(parent), system_(std::move(systemBus)), session_(std::move(sessionBus)) {
    if (system_.isConnected()) {
        // The sleep signal belongs to the manager object, not to a session, so it can be
        // subscribed before any session is known.
        system_.connect(kLogin1, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
        // A login manager that starts (or restarts) later still gets our session followed.
        auto* watcher = new QDBusServiceWatcher(kLogin1, system_,
                                                QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            // Once a session is followed its path is kept; the search is repeated only while none
            // has been found.
            if (sessionPath_.isEmpty()) {
                findSession();
            }
        });
    }
    if (session_.isConnected()) {
        // Both services are subscribed whether or not they are running, and they share one slot.
        for (const auto& saver : kScreenSavers) {
            const QString service = QString::fromLatin1(saver.service);
            session_.connect(service, QString::fromLatin1(saver.path), service,
                             QStringLiteral("ActiveChanged"), this,
                             SLOT(screenSaverActiveChanged(bool)));
        }
    }
    // The outcome is reported on a later event-loop turn in every case, so the creator still has
    // time to connect to sessionLookupFinished after construction.
    findSession();
}

LogindSystemEvents::~LogindSystemEvents() {
    // Drop the bus subscriptions explicitly: the connections outlive this object.
    if (system_.isConnected()) {
        // Each disconnect must repeat the service, path, interface, signal and slot of its connect
        // exactly, so change the two together.
        system_.disconnect(kLogin1, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                           SLOT(prepareForSleep(bool)));
        // Session subscriptions exist only after followSession() has stored a path.
        if (!sessionPath_.isEmpty()) {
            system_.disconnect(kLogin1, sessionPath_, kSession, QStringLiteral("Lock"), this,
                               SLOT(sessionLocked()));
            system_.disconnect(kLogin1, sessionPath_, kSession, QStringLiteral("Unlock"), this,
                               SLOT(sessionUnlocked()));
            system_.disconnect(kLogin1, sessionPath_, kProperties,
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
    if (session_.isConnected()) {
        for (const auto& saver : kScreenSavers) {
            const QString service = QString::fromLatin1(saver.service);
            session_.disconnect(service, QString::fromLatin1(saver.path), service,
                                QStringLiteral("ActiveChanged"), this,
                                SLOT(screenSaverActiveChanged(bool)));
        }
    }
}

SystemEvents::Token LogindSystemEvents::addObserver(Observer observer) {
    const Token token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void LogindSystemEvents::removeObserver(Token token) {
    observers_.erase(token);
}

void LogindSystemEvents::deliver(SystemEvent event) {
    // An observer may remove itself or others while being called.
    std::vector<Token> tokens;
    // Only the tokens are copied, so an observer added during delivery does not get this event.
    tokens.reserve(observers_.size());
    for (const auto& entry : observers_) {
        tokens.push_back(entry.first);
    }
    for (Token token : tokens) {
        // Looked up afresh for each call. With observers 1, 2 and 3, if 1 removes 2 while being
        // called, 2 is skipped and 3 still gets the event.
        auto it = observers_.find(token);
        if (it != observers_.end() && it->second) {
            // Calls a copy: an observer that removes itself would otherwise destroy the function
            // object that is still running.
            Observer observer = it->second;
            observer(event);
        }
    }
}

void LogindSystemEvents::findSession() {
    if (!system_.isConnected()) {
        // Report later, as an answer from the bus would come.
        QMetaObject::invokeMethod(
            this, [this] { emit sessionLookupFinished(false); }, Qt::QueuedConnection);
        return;
    }
    auto call = QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager,
                                               QStringLiteral("GetSessionByPID"));
    // D-Bus checks argument types, and GetSessionByPID takes an unsigned 32-bit number, hence the
    // cast.
    call << static_cast<quint32>(::getpid());
    // Owned by this object, so a reply that comes after its destruction finds no watcher and no
    // callback runs.
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isValid()) {
            followSession(reply.value().path());
        } else {
            // Programs started by the user's service manager belong to no session; follow the
            // user's graphical session then.
            findDisplaySession();
        }
    });
}

// Works in two round trips: GetUser turns the user id into the user's object path, then that
// object's Display property names the graphical session. A failure at either stage ends in
// sessionLookupFinished(false).
void LogindSystemEvents::findDisplaySession() {
    auto call =
        QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager, QStringLiteral("GetUser"));
    call << static_cast<quint32>(::getuid());
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> user = *w;
        if (!user.isValid()) {
            emit sessionLookupFinished(false);
            return;
        }
        auto get = QDBusMessage::createMethodCall(kLogin1, user.value().path(), kProperties,
                                                  QStringLiteral("Get"));
        get << kUser << QStringLiteral("Display");
        auto* inner = new QDBusPendingCallWatcher(system_.asyncCall(get), this);
        connect(inner, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w2) {
                    w2->deleteLater();
                    const QDBusPendingReply<QDBusVariant> display = *w2;
                    QString path;
                    if (display.isValid()) {
                        const QVariant value = display.value().variant();
                        // Display is a structure of session id and object path. Qt has no ready
                        // type for it and leaves it as a QDBusArgument, which must be read field
                        // by field in that order.
                        if (value.canConvert<QDBusArgument>()) {
                            const auto arg = value.value<QDBusArgument>();
                            QString id;
                            QDBusObjectPath object;
                            arg.beginStructure();
                            arg >> id >> object;
                            arg.endStructure();
                            // A D-Bus object path cannot be an empty string, so a user without a
                            // graphical session is recognised by the empty id, not by the path.
                            if (!id.isEmpty()) {
                                path = object.path();
                            }
                        }
                    }
                    // Covers a failed read, a value of another type and an empty id alike.
                    if (path.isEmpty()) {
                        emit sessionLookupFinished(false);
                    } else {
                        followSession(path);
                    }
                });
    });
}

void LogindSystemEvents::followSession(const QString& path) {
    // Two searches can overlap when the login manager registers while the first is still pending.
    // The second then finds the same path: it reports success but does not subscribe again.
    if (path == sessionPath_) {
        emit sessionLookupFinished(true);
        return;
    }
    sessionPath_ = path;
    system_.connect(kLogin1, path, kSession, QStringLiteral("Lock"), this, SLOT(sessionLocked()));
    system_.connect(kLogin1, path, kSession, QStringLiteral("Unlock"), this,
                    SLOT(sessionUnlocked()));
    system_.connect(kLogin1, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    emit sessionLookupFinished(true);
}

// The login manager sends this signal with true before sleeping and with false after waking. It
// bypasses the session state, so sleep events are delivered even while the session is inactive.
void LogindSystemEvents::prepareForSleep(bool start) {
    deliver(start ? SystemEvent::willSleep : SystemEvent::didWake);
}

void LogindSystemEvents::sessionLocked() {
    setLocked(true);
}

void LogindSystemEvents::sessionUnlocked() {
    setLocked(false);
}

// Shares locked_ with the login manager's Lock and Unlock signals, so the latest report from
// either source counts.
void LogindSystemEvents::screenSaverActiveChanged(bool active) {
    setLocked(active);
}

void LogindSystemEvents::sessionPropertiesChanged(const QString& interface,
                                                  const QVariantMap& changed,
                                                  const QStringList& invalidated) {
    // PropertiesChanged is sent for any interface of the object; only the session's own properties
    // matter here.
    if (interface != kSession) {
        return;
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        applySessionProperty(it.key(), unwrap(it.value()));
    }
    // Invalidated properties are announced by name without a value, so each has to be fetched.
    for (const QString& name : invalidated) {
        readSessionProperty(name);
    }
}

void LogindSystemEvents::readSessionProperty(const QString& name) {
    // Keeps properties that applySessionProperty() would ignore from costing a bus call. A
    // property handled there must be listed here as well.
    if (name != QLatin1String("Active") && name != QLatin1String("LockedHint")) {
        return;
    }
    auto get =
        QDBusMessage::createMethodCall(kLogin1, sessionPath_, kProperties, QStringLiteral("Get"));
    get << kSession << name;
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(get), this);
    // The reply holds only the value, so the name travels in the capture. A failed read leaves the
    // state as it was.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *w;
                if (reply.isValid()) {
                    applySessionProperty(name, reply.value().variant());
                }
            });
}

void LogindSystemEvents::applySessionProperty(const QString& name, const QVariant& value) {
    // A value that cannot be read as a bool would convert to false, and for Active that would
    // wrongly mean an inactive session.
    if (value.metaType().id() != QMetaType::Bool) {
        return;
    }
    if (name == QLatin1String("Active")) {
        setInactive(!value.toBool());
    } else if (name == QLatin1String("LockedHint")) {
        setLocked(value.toBool());
    }
}

// The two flags are kept apart so that clearing one cannot hide the other.
void LogindSystemEvents::setLocked(bool locked) {
    locked_ = locked;
    publishSessionState();
}

void LogindSystemEvents::setInactive(bool inactive) {
    inactive_ = inactive;
    publishSessionState();
}

void LogindSystemEvents::publishSessionState() {
    // A locked session counts as inactive even while it is in front.
    const bool inactive = locked_ || inactive_;
    // Repeats are swallowed here. Starting from active: switching away delivers sessionInactive,
    // locking meanwhile delivers nothing, switching back delivers nothing because locked_ is still
    // set, and unlocking delivers sessionActive.
    if (inactive == reportedInactive_) {
        return;
    }
    // Stored before delivering, so a state change caused by an observer is compared with the new
    // state.
    reportedInactive_ = inactive;
    deliver(inactive ? SystemEvent::sessionInactive : SystemEvent::sessionActive);
}

}  // namespace vertavo
