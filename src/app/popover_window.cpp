#include "app/popover_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/popover_placement.h"

namespace vertavo {

PopoverWindow::PopoverWindow(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAccessibleName(QStringLiteral("Vertavo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Follows the content as it grows and shrinks (a calibration block comes and goes).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    qApp->installEventFilter(this);
}

void PopoverWindow::showNear(std::optional<QRect> icon, std::optional<QPoint> activation) {
    if (icon && (!icon->isValid() || icon->isEmpty())) {
        icon.reset();
    }
    // Never the pointer's place: under Xwayland it is stale while the pointer is over the
    // shell's own panel.
    std::optional<QPoint> anchor = activation;
    if (icon) {
        anchor = icon->topLeft() + QPoint(icon->width() / 2, icon->height() / 2);
    }
    QScreen* screen = anchor ? QGuiApplication::screenAt(*anchor) : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    adjustSize();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    if (!available.isEmpty()) {
        move(popoverPosition(size(), icon, activation, screen->geometry(), available));
    } else if (anchor) {
        move(*anchor);
    }
    activeSinceShown_ = false;
    show();
    activateWindow();
}

void PopoverWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible()) {
        if (isActiveWindow()) {
            activeSinceShown_ = true;
        } else if (activeSinceShown_) {
            close();
        }
    }
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    // Another application (or the shell) took the focus: a click elsewhere on the desktop.
    if (watched == qApp && event->type() == QEvent::ApplicationStateChange && isVisible() &&
        static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
            Qt::ApplicationActive) {
        close();
    }
    return QWidget::eventFilter(watched, event);
}

StandaloneWindow::StandaloneWindow(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Vertavo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(QStringLiteral(
        "Vertavo has no icon because this desktop shows no system tray. On GNOME, turn on a tray "
        "extension (for example AppIndicator support, Debian package "
        "gnome-shell-extension-appindicator); elsewhere, add a system tray to your panel. The "
        "icon appears as soon as there is a tray. Until then, starting Vertavo again brings "
        "this window back."));
    label->setObjectName(QStringLiteral("trayExplanation"));
    label->setWordWrap(true);
    label->setContentsMargins(18, 14, 18, 4);
    label->setMaximumWidth(content->sizeHint().width() > 0 ? content->sizeHint().width() : 320);
    label->hide();
    explanation_ = label;
    layout->addWidget(label);
    layout->addWidget(content);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void StandaloneWindow::present() {
    // The explanation is given once; after that the window is just the content.
    explanation_->setVisible(!explained_);
    explained_ = true;
    show();
    raise();
    activateWindow();
}

}  // namespace vertavo
