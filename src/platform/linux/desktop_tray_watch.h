#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

class QDBusServiceWatcher;

namespace vertavo {

// Finds out, without blocking, when the desktop has a system tray:
// - a StatusNotifierWatcher on the session bus with a host registered (asked asynchronously
//   when the watcher appears, and again when it announces a host), or
// - an XEmbed tray manager on the X display (the owner of _NET_SYSTEM_TRAY_S<screen>, looked
//   at once a second: the X server tells nobody when a selection gets an owner); while a
//   StatusNotifierWatcher exists without a host, its host gets two more seconds first.
// QSystemTrayIcon must not be asked instead: it picks its kind of tray once, at its first call,
// and on the StatusNotifierItem path every availability check is a blocking bus call.
class DesktopTrayWatch final : public QObject {
    Q_OBJECT

  public:
    explicit DesktopTrayWatch(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);
    ~DesktopTrayWatch() override;

    // Starts looking; found() is emitted once, on a later event-loop turn at the earliest.
    void start();
    [[nodiscard]] bool hasFound() const { return found_; }
    // After found(): whether the tray is a StatusNotifierWatcher's host (else an XEmbed tray).
    [[nodiscard]] bool foundStatusNotifierHost() const { return statusNotifierHost_; }

    // True when an X11 tray manager owns its selection on the application's display.
    [[nodiscard]] static bool xembedTrayPresent();

  signals:
    void found();

  private:
    Q_SLOT void hostRegistered();
    void askWatcher();
    void checkXEmbed();
    void report(bool statusNotifierHost);

    QDBusConnection bus_;
    QDBusServiceWatcher* serviceWatcher_ = nullptr;
    QTimer xembedPoll_;
    bool watcherSeen_ = false;
    bool watcherAnswered_ = false;
    int xembedSightings_ = 0;
    bool found_ = false;
    bool statusNotifierHost_ = false;
};

}  // namespace vertavo
