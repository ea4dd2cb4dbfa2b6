#pragma once

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QImage>
#include <QJsonValue>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/desktop_session.h"

namespace vertavo::testing {

// The real desktop shells the tests run the program in.
enum class Shell {
    gnome,                  // GNOME Shell without a tray: no AppIndicator extension
    gnomeWithAppIndicator,  // GNOME Shell with the AppIndicator extension: a StatusNotifierItem
                            // host
    plasma,                 // KDE Plasma: kwin_wayland and plasmashell
};
void PrintTo(Shell shell, std::ostream* out);
// A name fit for a test's name: Gnome, GnomeWithAppIndicator, Plasma.
std::string shellName(Shell shell);
// Names each instance of a suite over shells after its shell.
std::string shellTestName(const ::testing::TestParamInfo<Shell>& info);
// The three shells, for suites that run in each.
inline auto everyShell() {
    return ::testing::Values(Shell::gnome, Shell::gnomeWithAppIndicator, Shell::plasma);
}

// One window as the shell's window manager sees it.
struct ShellWindow {
    QString title;
    QRect geometry;  // the frame, in screen coordinates
    qint64 pid = 0;
    bool focused = false;    // has the keyboard focus
    bool above = false;      // kept above normal windows
    bool inTaskbar = false;  // listed in the taskbar and the window switcher
    bool managed = true;     // false for an unmanaged (override-redirect) X11 window
    bool x11 = false;        // an Xwayland client; false for a Wayland client
    bool visible = true;     // shown, not minimised
    QString type;            // normal, dock, desktop, dialog, utility, popup-menu, tooltip, …
};

// The windows as lines of text, one each, for failure messages.
std::string describe(const std::vector<ShellWindow>& windows);

// A notification call that reached the session's notification server.
struct ShellNotification {
    QString appName;
    QString summary;
    QString body;
    QString sender;       // the caller's unique bus name
    QString destination;  // as the caller named it: org.freedesktop.Notifications, or (GNOME's
                          // notification service handing a call on to the shell) a unique name
    quint32 id = 0;       // what the server answered; 0 while it has not answered
    QString server;       // the unique bus name of the connection that answered
};

// A real desktop shell of the test's own, headless, on a 1280×800 virtual screen: GNOME Shell
// (Mutter with Xwayland) or KDE Plasma (kwin_wayland with Xwayland, and plasmashell), each on a
// private session bus that starts the desktop's own services, a private system bus, temporary
// home and XDG folders (the runtime folder private to the user) and a null sound device.
// Everything it started ends when it stops, and dies with the test process.
//
// Starting one takes one to two seconds; tests that do not disturb each other share one
// (sharedShell below).
class ShellSession : public TestDesktop {
  public:
    ShellSession();
    ~ShellSession() override;
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // Starts the shell and waits until it is ready: the panel is up, the notification server
    // and (for a tray) the StatusNotifierItem host are on the bus, GNOME's startup banner is
    // gone. Returns an error text, empty on success; when the shell itself failed, the text
    // ends with the shell's own error line.
    QString start(Shell shell);
    // Ends the shell and everything it started: SIGTERM to the shell, then to what is left of
    // its process groups, SIGKILL after a grace period. Returns an error text when anything had
    // to be killed or the shell exited with an error, empty on a clean end.
    QString stop();
    [[nodiscard]] bool running() const;
    [[nodiscard]] Shell shell() const { return shell_; }
    // Whether a StatusNotifierItem host is there now (GNOME: the extension is enabled).
    [[nodiscard]] bool hasTray() const { return shell_ == Shell::plasma || appIndicator_; }
    // GNOME only: enables or disables the AppIndicator extension while the session runs, as a
    // user does in the Extensions app, and waits until its StatusNotifierItem host is there or
    // gone. Returns an error text. Tests that change it change it back.
    QString setAppIndicator(bool enabled);

    // The environment for programs run in the session: DISPLAY (Xwayland) and WAYLAND_DISPLAY,
    // the session and system buses, HOME and the XDG folders, XDG_CURRENT_DESKTOP and
    // XDG_SESSION_TYPE=wayland. QT_QPA_PLATFORM is left to the program, as in a real session.
    [[nodiscard]] QProcessEnvironment environment() const override;
    [[nodiscard]] QString display() const { return display_; }
    [[nodiscard]] QString waylandDisplay() const { return waylandDisplay_; }
    [[nodiscard]] QString busAddress() const { return busAddress_; }
    [[nodiscard]] QString systemBusAddress() const { return systemBusAddress_; }
    // The test's own connection to the session bus.
    [[nodiscard]] QDBusConnection bus() const;
    [[nodiscard]] qint64 shellPid() const;  // gnome-shell or plasmashell
    [[nodiscard]] QSize screenSize() const { return {1280, 800}; }
    // What the shell (and KWin) printed so far.
    [[nodiscard]] QString log() const;

    // The program's data file and its folder, in the session's XDG_DATA_HOME.
    [[nodiscard]] QString dataFolder() const;
    [[nodiscard]] QString dataFile() const override;
    // Removes the program's data folder, for the next test on a shared session.
    void clearProgramData() const;
    // A path in a folder of the test's own, not seen by the program.
    [[nodiscard]] QString scratchPath(const QString& name) const;

    // The whole screen as the compositor draws it (GNOME's Screenshot interface, Plasma's
    // spectacle through KWin). Returns an error text; `file` is a PNG.
    QString screenshot(const QString& file) const;
    [[nodiscard]] QImage screenshot() const;  // null on failure

    // Real pointer input through the compositor's own input path (GNOME: a Clutter virtual
    // pointer; Plasma: KWin's fake-input protocol), so the shell's panel and Xwayland see it as
    // a user's. Buttons: 1 left, 2 middle, 3 right. Each returns an error text, empty once the
    // compositor has the events.
    QString movePointer(QPoint point) const;
    QString click(QPoint point, int button = 1) const;
    QString doubleClick(QPoint point, int button = 1) const;
    // Presses and releases a key through the compositor's own input path (GNOME: a Clutter
    // virtual keyboard; Plasma: KWin's fake input), to whatever has the keyboard focus. `key`
    // is a Linux key code (linux/input-event-codes.h: 1 is Escape).
    QString pressKey(int key) const;
    // Where the compositor has the pointer now.
    [[nodiscard]] std::optional<QPoint> pointer() const;

    // The program's tray item: on GNOME with the extension, the item's own rectangle in the
    // top bar (the first item, if there are several). Plasma tells no item's place, but the
    // session's system tray holds only StatusNotifierItems (none of Plasma's own applets): with
    // exactly one registered, the tray applet's rectangle, which is the item with its margins;
    // nothing with more. Nothing when no item is shown.
    [[nodiscard]] std::optional<QRect> trayItemRect() const;
    // The area that holds the tray items: on GNOME with the extension, the items' rectangles
    // together; on Plasma, the system tray applet in the bottom panel, at its right end before
    // the clock. Nothing without a tray.
    [[nodiscard]] std::optional<QRect> trayArea() const;
    // The items the StatusNotifierWatcher lists ("service/path" or a bare service name); empty
    // without a watcher.
    [[nodiscard]] QStringList registeredTrayItems() const;
    // The desktop's own panel: GNOME's top bar, Plasma's bottom panel.
    [[nodiscard]] std::optional<QRect> panelRect() const;

    // Every window the window manager has. GNOME lists them all, bottom to top. KWin's scripts
    // see only the windows it manages; the unmanaged (override-redirect) X11 windows, such as a
    // popup or the island under Xwayland, come from Xwayland itself, after them. Plasma's own
    // Wayland popups (menus) are in neither list.
    [[nodiscard]] std::vector<ShellWindow> windows() const;
    // The visible windows of one process.
    [[nodiscard]] std::vector<ShellWindow> windowsOf(qint64 pid) const;
    [[nodiscard]] std::optional<ShellWindow> focusedWindow() const;

    // Every Notify call to org.freedesktop.Notifications on the session bus since the start,
    // with the answer of the shell's own server (seen from a bus monitor).
    [[nodiscard]] std::vector<ShellNotification> notifications() const;
    // The notification server on the session bus: its unique name, and the name and vendor it
    // gives (GNOME: "gnome-shell", "GNOME"; Plasma: "Plasma", "KDE"); nothing without one.
    [[nodiscard]] std::optional<std::pair<QString, QString>> notificationServer(
        QString* uniqueName = nullptr) const;
    // Where the shell shows a notification's banner now: GNOME's banner below the top bar;
    // Plasma's notification popup window. Nothing while none is shown.
    [[nodiscard]] std::optional<QRect> notificationBannerRect() const;
    // The summaries of the notifications GNOME's message tray holds now (empty on Plasma).
    [[nodiscard]] QStringList gnomeTrayNotifications() const;

    // GNOME only: runs JavaScript in the shell (org.gnome.Shell.Eval); the result as JSON.
    // Nothing when it failed; `error` gets the shell's error text then.
    std::optional<QJsonValue> gnomeEval(const QString& script, QString* error = nullptr) const;
    // Plasma only: runs a KWin script; returns what it printed with print(), or an error text
    // in `error`.
    std::optional<QString> kwinScript(const QString& script, QString* error = nullptr) const;
    // Plasma only: runs a plasmashell desktop script; returns what it printed.
    std::optional<QString> plasmaScript(const QString& script, QString* error = nullptr) const;

  private:
    QString prepareFolders();
    QString startBuses();
    QString startGnome();
    QString startPlasma();
    QString waitUntilReady(const std::function<QString()>& check, const QString& what,
                           int timeoutMs);
    QString shellErrorLine() const;
    void startMonitor();
    std::unique_ptr<QProcess> spawn(const QString& program, const QStringList& arguments,
                                    const QProcessEnvironment& env) const;
    [[nodiscard]] QProcessEnvironment baseEnvironment() const;
    [[nodiscard]] QString path(const QString& name) const { return root_.filePath(name); }
    QString fakeInput(const QStringList& actions) const;

    [[nodiscard]] const XDisplay* xwayland() const;

    QTemporaryDir root_;
    mutable std::unique_ptr<XDisplay> xwayland_;
    bool appIndicator_ = false;
    Shell shell_ = Shell::gnome;
    QString display_;
    QString waylandDisplay_;
    QString xauthority_;
    QString busAddress_;
    QString systemBusAddress_;
    QString connectionName_;
    std::unique_ptr<QProcess> systemBus_;
    std::unique_ptr<QProcess> sessionBus_;
    std::unique_ptr<QProcess> compositor_;  // gnome-shell, or kwin_wayland running plasmashell
    std::unique_ptr<QProcess> monitor_;     // dbus-monitor on the notification calls
    mutable QString log_;
    mutable QByteArray monitorText_;
    mutable int scriptCount_ = 0;
};

// One session per kind of shell for the whole test program, started at its first use and
// stopped when the program ends. Nothing when it cannot start; `error` gets why.
ShellSession* sharedShell(Shell shell, QString* error);
// The same for a test's SetUp: when the shell cannot start, the test is marked skipped with
// the shell's own error and the answer is nothing.
ShellSession* sharedShellOrSkip(Shell shell);

}  // namespace vertavo::testing
