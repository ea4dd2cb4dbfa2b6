#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/instance_channel.h"
#include "app/popover_window.h"
#include "core/scheduler.h"

class QAction;
class QMenu;
class QWidget;

namespace vertavo {

class CameraPipeline;
class DesktopAppearance;
class DesktopCompositing;
class NotchAlertController;
class PostureMonitor;
class StandaloneWindow;
class TrayHost;
class TrayIcon;

// The application around the monitor: the tray icon and its popover, the welcome and settings
// windows, the routing of the monitor's state to the notch alert, and the orderly end. Main
// thread only. The monitor, the controller, the tray host, the scheduler and the pipeline must
// outlive it.
class AppDelegate final : public QObject {
    Q_OBJECT

  public:
    // How long the application waits for a tray before its window stands in for the icon.
    static constexpr double kTrayWait = 3.0;
    // The welcome window's width; its height is that of its tallest step.
    static constexpr int kWelcomeWidth = 520;

    struct Parts {
        PostureMonitor& monitor;
        NotchAlertController& notchAlerts;
        TrayHost& tray;
        // Times the wait for a tray.
        Scheduler& scheduler;
        // Feeds the welcome window's live picture; may be null.
        CameraPipeline* pipeline = nullptr;
        // Leaves the event loop with status 0; runs after the shutdown.
        std::function<void()> exit;
        // The desktop's reduce-motion setting for the welcome window's animations; may be null.
        const DesktopAppearance* desktop = nullptr;
        // Whether the desktop blends translucent windows, for the popover's rounded panel and
        // shadow; may be null (a square panel).
        const DesktopCompositing* compositing = nullptr;
        // How the popover learns of a click elsewhere on this desktop.
        PopoverKind popoverKind = PopoverKind::grab;
        // What the panels reserve where no window manager says so; may be empty.
        PopoverWindow::ReservedEdges reservedEdges;
    };

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Everything that happens once the application object exists: no taskbar entry, the tray
    // (or, later, the window in its place), the popover, the two subscriptions, the reminder
    // hooks, then either the restored session or the welcome window.
    void launch();

    // The tray icon's activation; `at` is where the tray said it happened, when it said.
    void togglePopover(std::optional<QPoint> at = std::nullopt);
    void showWelcome();
    void showSettings();
    // Another `vertavo` was started: the welcome window while the setup is not finished, else
    // the popover (or the window standing in for the tray), without toggling.
    void reopen();
    // "Quit Vertavo": the orderly end, then the exit.
    void quit();
    // The notch alert first, then the monitor. Runs once, whichever way the end comes.
    void terminate();
    // A command from another `vertavo` process (see InstanceChannel::Handler).
    QString handle(InstanceCommand command);

    void updateIcon();

    // Read access for the program's tests.
    [[nodiscard]] TrayIcon* trayIcon() const { return trayIcon_.get(); }
    // The popover is built when first shown.
    [[nodiscard]] PopoverWindow* popover() const { return popover_.get(); }
    [[nodiscard]] QWidget* welcomeWindow() const { return welcomeWindow_.get(); }
    [[nodiscard]] QWidget* settingsWindow() const { return settingsWindow_.get(); }
    [[nodiscard]] StandaloneWindow* standaloneWindow() const { return standalone_.get(); }
    [[nodiscard]] QMenu* trayMenu() const { return menu_.get(); }

  private:
    void createTray();
    void trayWaitEnded();
    void buildMenu();
    void updateMenu();
    void routeAlert();
    void showPopover(std::optional<QPoint> at);
    [[nodiscard]] QWidget* makeMenuBarView();

    PostureMonitor& monitor_;
    NotchAlertController& notchAlerts_;
    TrayHost& tray_;
    Scheduler& scheduler_;
    CameraPipeline* pipeline_;
    const DesktopAppearance* desktop_;
    const DesktopCompositing* compositing_;
    std::function<void()> exit_;
    PopoverKind popoverKind_;
    PopoverWindow::ReservedEdges reservedEdges_;

    std::unique_ptr<TrayIcon> trayIcon_;
    std::unique_ptr<QMenu> menu_;
    QAction* primaryAction_ = nullptr;
    QAction* calibrateAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    std::function<void()> primaryCommand_;
    std::unique_ptr<PopoverWindow> popover_;
    std::unique_ptr<StandaloneWindow> standalone_;
    std::unique_ptr<QWidget> welcomeWindow_;
    std::unique_ptr<QWidget> settingsWindow_;
    std::optional<Scheduler::Token> trayWait_;
    // What the tray icon shows now.
    std::string_view shownSymbol_;
    QString shownToolTip_;
    bool iconRefreshPending_ = false;
    bool alertRoutingPending_ = false;
    bool terminated_ = false;
};

}  // namespace vertavo
