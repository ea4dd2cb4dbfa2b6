#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/x_windows.h"

namespace vertavo::testing {

class FakeObject;
class FakeServices;

// Polls `condition` every `intervalMs`, processing events meanwhile, until it holds or
// `timeoutMs` have passed. Returns whether it held.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs, int intervalMs = 100);

// Makes a child process die with the test process, so a crashed test leaves nothing behind.
void dieWithParent(QProcess& process);
// Ends a child: SIGTERM, then SIGKILL after `graceMs`.
void endProcess(QProcess& process, int graceMs = 3000);

enum class TrayHost {
    none,       // a bare X server: no tray at all
    trayer,     // an XEmbed system tray
    xfcePanel,  // xfce4-panel with its systray plugin: a StatusNotifierItem host (and XEmbed)
};
void PrintTo(TrayHost host, std::ostream* out);

// Where a test runs the program: the environment it gets and the data file it keeps.
class TestDesktop {
  public:
    virtual ~TestDesktop() = default;
    [[nodiscard]] virtual QProcessEnvironment environment() const = 0;
    [[nodiscard]] virtual QString dataFile() const = 0;
};

// A desktop of the test's own, shared by nothing else: an X server on a free display, a private
// session bus with no service folders, a fake notification server on it that records every
// Notify call, temporary home and XDG folders (with a null sound device), and optionally a
// real tray host. Everything it started is ended when it goes, and dies with the test process.
class DesktopSession : public TestDesktop {
  public:
    DesktopSession();
    ~DesktopSession() override;
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts everything; returns an error text, empty on success.
    QString start(TrayHost host = TrayHost::none);

    // The environment for programs run on this desktop.
    [[nodiscard]] QProcessEnvironment environment() const override;
    [[nodiscard]] QString display() const { return display_; }
    [[nodiscard]] QString busAddress() const { return busAddress_; }
    // The test's own connection to the session bus.
    [[nodiscard]] QDBusConnection bus() const;
    [[nodiscard]] const XDisplay& x() const { return x_; }

    // The program's data file and its folder.
    [[nodiscard]] QString dataFolder() const;
    [[nodiscard]] QString dataFile() const override;
    // A path in a folder of the test's own (for frames and such), not seen by the program.
    [[nodiscard]] QString scratchPath(const QString& name) const;

    // Every Notify call the fake notification server has answered, oldest first.
    [[nodiscard]] std::vector<QDBusMessage> notifyCalls() const;
    // What the tray host printed so far (for failure messages).
    [[nodiscard]] QString trayHostOutput() const;

    // Adds a window manager (xfwm4, without compositing) to the started desktop: it manages
    // the windows, focuses the one the user works in and publishes the work area that a panel
    // leaves free. Returns an error text, empty on success.
    QString startWindowManager();

  private:
    QString startXServer();
    QString startBus();
    QString startNotificationServer();
    QString startTrayer();
    QString startXfcePanel();
    QString path(const QString& name) const { return root_.filePath(name); }
    std::unique_ptr<QProcess> spawn(const QString& program, const QStringList& arguments) const;

    QTemporaryDir root_;
    TrayHost host_ = TrayHost::none;
    QString display_;
    QString busAddress_;
    QString connectionName_;
    XDisplay x_;
    std::unique_ptr<QProcess> xServer_;
    std::unique_ptr<QProcess> busDaemon_;
    std::unique_ptr<FakeServices> services_;
    std::shared_ptr<FakeObject> notifications_;
    std::unique_ptr<QProcess> xfconfd_;
    std::unique_ptr<QProcess> trayHost_;
    std::unique_ptr<QProcess> windowManager_;
};

// The items the StatusNotifierWatcher on `bus` lists; nothing when there is no watcher.
QStringList registeredTrayItems(const QDBusConnection& bus);

}  // namespace vertavo::testing
