#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>

#include "monitor/ports/system_events.h"

namespace vertavo {

// Sleep, wake and session lock events of the desktop:
// - logind's Manager.PrepareForSleep(true/false) on the system bus: willSleep / didWake;
// - this process's logind session: its Lock / Unlock signals, LockedHint and Active properties;
// - the session bus screen savers' ActiveChanged(bool).
// The lock sources are merged into one picture (the latest lock report wins, and an inactive
// session counts as locked), and observers hear only its changes. Missing buses or services
// are no error: those events simply never come.
class LogindSystemEvents final : public QObject, public SystemEvents {
    Q_OBJECT

  public:
    explicit LogindSystemEvents(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~LogindSystemEvents() override;

    Token addObserver(Observer observer) override;
    void removeObserver(Token token) override;

    // The logind session object followed; empty until the lookup answered.
    [[nodiscard]] QString sessionPath() const { return sessionPath_; }

  signals:
    // The session lookup finished; `found` tells whether a session object is now followed.
    void sessionLookupFinished(bool found);

  private:
    // Bus signal receivers (connected by name, so they must be slots).
    Q_SLOT void prepareForSleep(bool start);
    Q_SLOT void sessionLocked();
    Q_SLOT void sessionUnlocked();
    Q_SLOT void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList& invalidated);
    Q_SLOT void screenSaverActiveChanged(bool active);

    void findSession();
    void findDisplaySession();
    void followSession(const QString& path);
    void readSessionProperty(const QString& name);
    void applySessionProperty(const QString& name, const QVariant& value);
    void setLocked(bool locked);
    void setInactive(bool inactive);
    void publishSessionState();
    void deliver(SystemEvent event);

    QDBusConnection system_;
    QDBusConnection session_;
    QString sessionPath_;
    bool locked_ = false;
    bool inactive_ = false;          // logind's Active property is false
    bool reportedInactive_ = false;  // what the observers were last told
    std::map<Token, Observer> observers_;
    Token nextToken_ = 1;
};

}  // namespace vertavo
