#pragma once

#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace vertavo {

// The application's one icon in the desktop's tray.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu for hosts that ask for one (a right click); it must outlive the icon.
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    // The icon's place on screen in global coordinates; empty when the host does not tell.
    [[nodiscard]] virtual QRect geometry() const = 0;

    // A left click (or the host's activation) on the icon, with the place on screen the host
    // gave for it when it gave one.
    std::function<void(std::optional<QPoint> at)> onTrigger;
};

// Where the tray lives. A tray may appear long after the application started (the panel starts
// later at login, or the user installs a tray extension), so the icon is made only once a host
// is known to exist.
class TrayHost {
  public:
    virtual ~TrayHost() = default;
    // Starts watching for a host; `available` runs once, on the main thread, when one exists
    // (possibly before this returns, possibly never).
    virtual void watch(std::function<void()> available) = 0;
    // Makes the icon; only after `available` ran.
    [[nodiscard]] virtual std::unique_ptr<TrayIcon> createIcon() = 0;
};

// A TrayHost from two functions: the watch for a tray and the making of an icon for the tray it
// found.
class WatchedTrayHost final : public TrayHost {
  public:
    using Watch = std::function<void(std::function<void()> available)>;
    using MakeIcon = std::function<std::unique_ptr<TrayIcon>()>;
    WatchedTrayHost(Watch watch, MakeIcon make)
        : watch_(std::move(watch)), make_(std::move(make)) {}

    void watch(std::function<void()> available) override { watch_(std::move(available)); }
    [[nodiscard]] std::unique_ptr<TrayIcon> createIcon() override { return make_(); }

  private:
    Watch watch_;
    MakeIcon make_;
};

}  // namespace vertavo
