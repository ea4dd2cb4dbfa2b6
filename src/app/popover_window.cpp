/*
 * Holds two top-level windows for the tray's content: a popup placed beside the tray icon and an
 * ordinary window for desktops without a tray. Both leave their size to the content through a
 * fixed-size layout, so neither can be resized by hand. showNear() settles the size before it
 * works out the position, and present() shows the explanation on its first call.
 */
#include "app/popover_window.h"

#include <QCursor>
#include <QGuiApplication>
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
}

void PopoverWindow::showNear(std::optional<QRect> icon) {
    // popoverPosition() turns down such a rectangle too, but the screen lookup below needs the
    // same verdict, or it would search at a meaningless spot.
    if (icon && (!icon->isValid() || icon->isEmpty())) {
        icon.reset();
    }
    const QPoint pointer = QCursor::pos();
    const QPoint anchor =
        icon ? icon->topLeft() + QPoint(icon->width() / 2, icon->height() / 2) : pointer;
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // size() is read for the placement below, so the layout must have settled first; a stale size
    // would misplace the popover.
    adjustSize();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    move(available.isEmpty() ? anchor : popoverPosition(size(), icon, pointer, available));
    show();
    activateWindow();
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
    // The cap makes the long text wrap instead of widening the window past its content; 320 is
    // used when the content has no width to suggest.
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
