#include "app/app_delegate.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/menu_bar_view.h"
#include "app/onboarding_view.h"
#include "app/popover_window.h"
#include "app/settings_view.h"
#include "app/status_report.h"
#include "app/tray_icon.h"
#include "app/tray_symbol.h"
#include "monitor/pause_reason.h"
#include "monitor/posture_monitor.h"
#include "notch/notch_alert_controller.h"

namespace vertavo {

namespace {

// A top-level window holding `content` and nothing else.
std::unique_ptr<QWidget> windowAround(QWidget* content, const QString& title, QSize size,
                                      Qt::WindowFlags flags = Qt::Window) {
    auto window = std::make_unique<QWidget>(nullptr, flags);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the content a child of the window, so the returned pointer owns both and
    // the caller must not delete the content itself.
    layout->addWidget(content);
    window->setFixedSize(size);
    return window;
}

// Centres `window` on the screen under the pointer (the primary one when none is).
void centreOnPointerScreen(QWidget& window) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        // A window larger than the screen keeps its top-left corner (and title bar) on it.
        window.move(std::max(area.x(), area.x() + (area.width() - window.width()) / 2),
                    std::max(area.y(), area.y() + (area.height() - window.height()) / 2));
    }
}

// The room a window manager's title bar takes above a window's content.
constexpr int kTitleBarAllowance = 40;

// The welcome window's height: its tallest step, within the available height of the screen
// under the pointer (the content scrolls only on a screen too small for it).
int welcomeHeight(int tallest) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return tallest;
    }
    return std::min(tallest, screen->availableGeometry().height() - kTitleBarAllowance);
}

// show() does nothing for a window that is already visible, perhaps behind others, so raising and
// activating are separate steps.
void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

AppDelegate::AppDelegate(Parts parts, QObject* parent)
    : QObject(parent),
      monitor_(parts.monitor),
      notchAlerts_(parts.notchAlerts),
      tray_(parts.tray),
      scheduler_(parts.scheduler),
      pipeline_(parts.pipeline),
      desktop_(parts.desktop),
      compositing_(parts.compositing),
      exit_(std::move(parts.exit)) {}

AppDelegate::~AppDelegate() {
    if (trayWait_) {
        scheduler_.cancel(*trayWait_);
    }
    // The reminder hooks point at this object.
    monitor_.onNudge = nullptr;
    monitor_.onPreviewNudge = nullptr;
    // The icon was handed a bare pointer to menu_. Dropping it here, before any member is
    // destroyed, keeps it from outliving the menu whatever order the members are declared in.
    trayIcon_.reset();
}

QWidget* AppDelegate::makeMenuBarView() {
    const QPointer<AppDelegate> self(this);
    MenuBarActions actions{
        [self] {
            if (self) {
                self->showWelcome();
            }
        },
        [self] {
            if (self) {
                self->showSettings();
            }
        },
        [self] {
            if (self) {
                self->quit();
            }
        },
    };
    return new MenuBarView(monitor_, std::move(actions));
}

// Meant to run once: a second call would connect the monitor's signal again.
void AppDelegate::launch() {
    // An accessory: no taskbar entry and no main window; closing a window never ends the app.
    QApplication::setQuitOnLastWindowClosed(false);

    // The tray icon is made once a host exists; until then (and for good, if none comes within
    // a few seconds) a window stands in for it.
    const QPointer<AppDelegate> self(this);
    tray_.watch([self] {
        if (self) {
            self->createTray();
        }
    });
    // If the watch has already called back and the icon exists, there is nothing to wait for.
    if (!trayIcon_) {
        trayWait_ = scheduler_.wait(kTrayWait, [self] {
            if (self) {
                // Cleared first, because this wait is over: a later createTray(), terminate() or
                // destructor must not cancel a token that has already fired.
                self->trayWait_.reset();
                self->trayWaitEnded();
            }
        });
    }

    // Announcements come before the change; the refresh runs on a later turn, when the new
    // values are in place. One pending refresh is enough: it reads the values when it runs.
    connect(&monitor_, &PostureMonitor::willChange, this, [this] {
        if (iconRefreshPending_) {
            return;
        }
        iconRefreshPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the update, so an announcement made while updateIcon() runs
                // queues another refresh instead of being lost. Three announcements in one turn
                // still lead to a single refresh.
                iconRefreshPending_ = false;
                updateIcon();
            },
            Qt::QueuedConnection);
    });
    updateIcon();

    monitor_.onNudge = [self] {
        if (self) {
            self->notchAlerts_.show(false, self->monitor_.settings().notchAlertAppearance);
        }
    };
    monitor_.onPreviewNudge = [self] {
        if (self) {
            self->notchAlerts_.show(true, self->monitor_.settings().notchAlertAppearance);
        }
    };

    // The alert has its own connection and its own flag, so a pending icon refresh never holds
    // back the routing, nor the other way round.
    connect(&monitor_, &PostureMonitor::willChange, this, [this] {
        if (alertRoutingPending_) {
            return;
        }
        alertRoutingPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                alertRoutingPending_ = false;
                routeAlert();
            },
            Qt::QueuedConnection);
    });

    if (monitor_.onboardingComplete()) {
        monitor_.restoreSession();
    } else {
        showWelcome();
    }
}

// The alert follows the monitor's state only while it runs, nothing pauses it and both
// notification switches are on. If one of these fails, a detection alert still on screen is
// dismissed; a single pause reason is enough, even while isRunning() holds.
void AppDelegate::routeAlert() {
    const PostureSettings& settings = monitor_.settings();
    if (monitor_.isRunning() && monitor_.pauseReasons().empty() && settings.notificationsEnabled &&
        settings.notchAlertsEnabled) {
        notchAlerts_.update(monitor_.state());
    } else {
        notchAlerts_.dismissDetectionAlert();
    }
}

void AppDelegate::updateIcon() {
    // Comes before the check for an icon and does its own check for a menu, so either may be
    // absent.
    updateMenu();
    if (!trayIcon_) {
        return;
    }
    // The monitor announces every reading, and each picture or tooltip handed to the tray is a
    // round trip to its host and a redraw of the panel: hand over only what changed.
    const std::string_view symbol = traySymbol(monitor_.isRunning(), monitor_.state());
    if (symbol != shownSymbol_) {
        trayIcon_->setIcon(vertavo::trayIcon(symbol));
        shownSymbol_ = symbol;
    }
    const QString toolTip = QStringLiteral("Vertavo · ") + monitor_.statusTitle();
    if (toolTip != shownToolTip_) {
        trayIcon_->setToolTip(toolTip);
        shownToolTip_ = toolTip;
    }
}

// Does nothing once an icon exists or the app has terminated, so a repeated or late call from the
// watch is harmless.
void AppDelegate::createTray() {
    if (trayIcon_ || terminated_) {
        return;
    }
    if (trayWait_) {
        scheduler_.cancel(*trayWait_);
        trayWait_.reset();
    }
    trayIcon_ = tray_.createIcon();
    if (!trayIcon_) {
        return;
    }
    // Nothing has been handed to this icon yet, so the record of what is shown starts empty for
    // the comparisons in updateIcon().
    shownSymbol_ = {};
    shownToolTip_.clear();
    buildMenu();
    trayIcon_->setContextMenu(menu_.get());
    const QPointer<AppDelegate> self(this);
    trayIcon_->onTrigger = [self] {
        if (self) {
            self->togglePopover();
        }
    };
    // Runs before show(), so the icon already has its picture and tooltip when it appears.
    updateIcon();
    trayIcon_->show();
}

void AppDelegate::trayWaitEnded() {
    if (trayIcon_ || terminated_) {
        return;
    }
    // Built even while the welcome window is still leading: the callback that finishes the setup
    // presents this window only if it exists.
    if (!standalone_) {
        standalone_ = std::make_unique<StandaloneWindow>(makeMenuBarView());
    }
    // While the welcome window leads the setup it stays the one window in front.
    if (monitor_.onboardingComplete()) {
        standalone_->present();
    }
}

void AppDelegate::buildMenu() {
    menu_ = std::make_unique<QMenu>();
    // Starts without text; updateMenu() sets label and command together, and the click runs
    // whatever command is current at that moment.
    primaryAction_ = menu_->addAction(QString(), this, [this] {
        if (primaryCommand_) {
            primaryCommand_();
        }
    });
    calibrateAction_ = menu_->addAction(QString(), this, [this] { monitor_.beginCalibration(); });
    stopAction_ =
        menu_->addAction(QStringLiteral("Stop monitoring"), this, [this] { monitor_.stop(); });
    // A menu reads a single "&" as the mark of a shortcut letter.
    menu_->addAction(QStringLiteral("Settings && history"), this, [this] { showSettings(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quit Vertavo"), this, [this] { quit(); });
    updateMenu();
}

// The popover's main commands, by the same rules as its card and its menu.
void AppDelegate::updateMenu() {
    if (!menu_) {
        return;
    }
    QString primary;
    bool enabled = true;
    const auto& reasons = monitor_.pauseReasons();
    // The first matching case wins. Setup comes before everything else, then a pending permission,
    // then a denied camera. A camera error skips the running and paused cases, so it offers "Start
    // monitoring" even if the monitor still counts as running.
    if (!monitor_.onboardingComplete()) {
        primary = QStringLiteral("Set up Vertavo");
        primaryCommand_ = [this] { showWelcome(); };
    } else if (monitor_.permissionPending()) {
        primary = QStringLiteral("Waiting for camera permission…");
        enabled = false;
        primaryCommand_ = nullptr;
    } else if (monitor_.cameraDenied()) {
        primary = QStringLiteral("Try again");
        primaryCommand_ = [this] { monitor_.start(); };
    } else if (!monitor_.cameraError() && (monitor_.isRunning() || !reasons.empty())) {
        if (reasons.count(pause_reason::userPaused) > 0) {
            primary = QStringLiteral("Resume monitoring");
            primaryCommand_ = [this] { monitor_.resumeFromPause(); };
        } else if (reasons.count(pause_reason::away) > 0) {
            primary = QStringLiteral("I’m back");
            primaryCommand_ = [this] { monitor_.resumeFromPause(); };
        } else {
            primary = QStringLiteral("Pause");
            primaryCommand_ = [this] { monitor_.toggleManualPause(); };
        }
    } else {
        primary = QStringLiteral("Start monitoring");
        primaryCommand_ = [this] { monitor_.start(); };
    }
    primaryAction_->setText(primary);
    primaryAction_->setEnabled(enabled);
    calibrateAction_->setText(monitor_.isCalibrated() ? QStringLiteral("Recalibrate…")
                                                      : QStringLiteral("Calibrate…"));
    calibrateAction_->setEnabled(monitor_.canCalibrate() &&
                                 monitor_.state() != DetectionState::calibrating);
    // A paused monitor may not be running, yet it can still be stopped, so a pause reason alone
    // keeps the entry visible.
    stopAction_->setVisible(monitor_.isRunning() || !reasons.empty());
}

void AppDelegate::togglePopover() {
    // Counts as an interaction whether the click opens or closes the popover.
    monitor_.recordInteraction();
    if (!trayIcon_) {
        return;
    }
    if (popover_ && popover_->isVisible()) {
        popover_->close();
    } else {
        showPopover();
    }
}

void AppDelegate::showPopover() {
    // Built when first asked for: most days it is opened now and then, and a program that
    // stays in the tray all day should not hold its widgets from the start.
    if (!popover_) {
        popover_ = std::make_unique<PopoverWindow>(makeMenuBarView());
        popover_->setCompositing(compositing_);
    }
    popover_->showNear(trayIcon_->geometry());
}

// Unlike togglePopover(), this never closes anything: a popover that is already open stays open.
// An unfinished setup always leads back to the welcome window.
void AppDelegate::reopen() {
    if (!monitor_.onboardingComplete()) {
        showWelcome();
        return;
    }
    if (trayIcon_) {
        if (!popover_ || !popover_->isVisible()) {
            showPopover();
        }
        return;
    }
    // May come before the wait for a tray has ended; trayWaitEnded() then finds this window and
    // reuses it.
    if (!standalone_) {
        standalone_ = std::make_unique<StandaloneWindow>(makeMenuBarView());
    }
    standalone_->present();
}

void AppDelegate::showWelcome() {
    if (popover_) {
        popover_->close();
    }
    if (!welcomeWindow_) {
        const QPointer<AppDelegate> self(this);
        auto* view = new OnboardingView(monitor_, pipeline_, [self] {
            if (self) {
                self->monitor_.finishOnboarding();
                if (self->welcomeWindow_) {
                    self->welcomeWindow_->close();
                }
                // Without a tray, the window in its place is how the app goes on.
                if (!self->trayIcon_ && self->standalone_) {
                    self->standalone_->present();
                }
            }
        });
        view->setDesktopAppearance(desktop_);
        // As tall as its tallest step, so no step scrolls, unless the screen is smaller.
        const int height = welcomeHeight(view->tallestHeight());
        welcomeWindow_ = windowAround(
            view, QStringLiteral("Welcome to Vertavo"), QSize(kWelcomeWidth, height),
            Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        centreOnPointerScreen(*welcomeWindow_);
    }
    bringToFront(*welcomeWindow_);
}

void AppDelegate::showSettings() {
    if (popover_) {
        popover_->close();
    }
    if (!settingsWindow_) {
        settingsWindow_ = windowAround(new SettingsView(monitor_),
                                       QStringLiteral("Vertavo Settings"), QSize(620, 630));
        centreOnPointerScreen(*settingsWindow_);
    }
    bringToFront(*settingsWindow_);
}

void AppDelegate::quit() {
    terminate();
    if (exit_) {
        exit_();
    }
}

// Can be called on its own or through quit(); the flag makes the second call return at once, so
// both shutdowns run a single time.
void AppDelegate::terminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    if (trayWait_) {
        scheduler_.cancel(*trayWait_);
        trayWait_.reset();
    }
    notchAlerts_.shutdown();
    monitor_.shutdown();
}

// Runs a command from another instance and returns the text to answer with.
QString AppDelegate::handle(InstanceCommand command) {
    switch (command) {
        case InstanceCommand::reopen:
            reopen();
            break;
        case InstanceCommand::status:
            return QString::fromUtf8(
                QJsonDocument(statusReport(monitor_)).toJson(QJsonDocument::Compact));
        case InstanceCommand::start:
            monitor_.start();
            break;
        case InstanceCommand::stop:
            monitor_.stop();
            break;
        case InstanceCommand::togglePause:
            monitor_.toggleManualPause();
            break;
        case InstanceCommand::resume:
            monitor_.resumeFromPause();
            break;
        case InstanceCommand::calibrate:
            monitor_.beginCalibration();
            break;
        case InstanceCommand::settings:
            showSettings();
            break;
        case InstanceCommand::welcome:
            showWelcome();
            break;
        case InstanceCommand::quit:
            // After the answer has gone out.
            QMetaObject::invokeMethod(
                this, [this] { quit(); }, Qt::QueuedConnection);
            break;
    }
    // Every command but status answers with an empty string, whether or not it had an effect.
    return {};
}

}  // namespace vertavo
