#pragma once

#include <memory>

#include "app/tray_icon.h"

class QSystemTrayIcon;

namespace vertavo {

// The tray icon through QSystemTrayIcon, for an XEmbed tray (a session without a
// StatusNotifierWatcher). Qt decides between its two kinds of tray once, at its first tray call,
// which is why nothing here touches QSystemTrayIcon before the host watch has found a tray.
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

}  // namespace vertavo
