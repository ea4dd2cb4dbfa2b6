#pragma once

#include <functional>
#include <memory>

#include "app/tray_icon.h"

class QSystemTrayIcon;

namespace vertavo {

// The tray icon through QSystemTrayIcon: a StatusNotifierItem where the session has a
// StatusNotifierWatcher with a host, an XEmbed icon otherwise. Qt decides between the two once,
// at its first tray call, which is why nothing here touches QSystemTrayIcon before the host
// watch has found a tray.
class QtTrayIcon final : public TrayIcon {
  public:
    QtTrayIcon();
    ~QtTrayIcon() override;
    QtTrayIcon(const QtTrayIcon&) = delete;
    QtTrayIcon& operator=(const QtTrayIcon&) = delete;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;
    void show() override;
    [[nodiscard]] QRect geometry() const override;

  private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

// Makes QtTrayIcons once `watch` (the desktop's tray watch) reports a tray.
class QtTrayHost final : public TrayHost {
  public:
    using Watch = std::function<void(std::function<void()> available)>;
    explicit QtTrayHost(Watch watch) : watch_(std::move(watch)) {}

    void watch(std::function<void()> available) override { watch_(std::move(available)); }
    [[nodiscard]] std::unique_ptr<TrayIcon> createIcon() override {
        return std::make_unique<QtTrayIcon>();
    }

  private:
    Watch watch_;
};

}  // namespace vertavo
