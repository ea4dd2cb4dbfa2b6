#include "app/qt_tray_icon.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace vertavo {

QtTrayIcon::QtTrayIcon() : icon_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && onTrigger) {
                             // The icon's own place says where it is.
                             onTrigger(std::nullopt);
                         }
                     });
}

// Defined here because deleting through the unique_ptr needs the complete QSystemTrayIcon type,
// which the header only declares.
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
    // An XEmbed icon is a small window of Qt's own; give it the application's name, which a
    // StatusNotifierItem carries as its title.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Matched by name since the class is private to Qt; with a StatusNotifierItem nothing
        // matches and the loop changes nothing.
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0) {
            widget->setWindowTitle(QStringLiteral("Vertavo"));
            widget->setAccessibleName(QStringLiteral("Vertavo"));
        }
    }
}

QRect QtTrayIcon::geometry() const {
    return icon_->geometry();
}

}  // namespace vertavo
