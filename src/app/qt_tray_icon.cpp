#include "app/qt_tray_icon.h"

#include <QSystemTrayIcon>

namespace vertavo {

QtTrayIcon::QtTrayIcon() : icon_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && onTrigger) {
                             onTrigger();
                         }
                     });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::setIcon(const QIcon& icon) {
    icon_->setIcon(icon);
}

void QtTrayIcon::setToolTip(const QString& text) {
    icon_->setToolTip(text);
}

void QtTrayIcon::setContextMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

void QtTrayIcon::show() {
    icon_->show();
}

QRect QtTrayIcon::geometry() const {
    return icon_->geometry();
}

}  // namespace vertavo
