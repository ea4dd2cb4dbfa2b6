#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>
#include <string>

#include "monitor/ports/notifier.h"

class QDBusServiceWatcher;

namespace vertavo {

// Notifications through the desktop's notification server (org.freedesktop.Notifications).
//
// The desktop asks no permission for notifications, so the status says what is true: a server
// that answers GetServerInformation shows them (authorized); without one nothing would be shown
// (denied). A request identifier maps to the id the server returned for it, passed as
// replaces_id next time so a newer notification replaces the older one; the mapping is dropped
// when the server reports that notification closed or the server goes away, so a stale id never
// replaces somebody else's notification.
//
// Answers arrive on this object's thread while it exists.
class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT

  public:
    explicit DesktopNotifier(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void authorizationStatus(StatusHandler done) override;
    void requestAuthorization(GrantHandler done) override;
    void post(const NotificationRequest& request) override;

    // The server id currently held for a request identifier; 0 when none.
    [[nodiscard]] quint32 serverId(const std::string& identifier) const;

  signals:
    // A Notify call was answered (with an id or an error); lets callers wait for it.
    void postAnswered();

  private:
    // Bus signal receivers (connected by name, so they must be slots).
    Q_SLOT void notificationClosed(quint32 id, quint32 reason);

    void askServer(std::function<void(bool answered)> done);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::map<std::string, quint32> serverIds_;
};

}  // namespace vertavo
