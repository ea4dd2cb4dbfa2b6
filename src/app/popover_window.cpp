#include "app/popover_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "app/popover_placement.h"
#include "notch/desktop_compositing.h"
#include "notch/image_blur.h"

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
    followCompositing();
}

void PopoverWindow::setCompositing(const DesktopCompositing* compositing) {
    compositing_ = compositing;
}

bool PopoverWindow::isTranslucent() const {
    return testAttribute(Qt::WA_TranslucentBackground);
}

void PopoverWindow::followCompositing() {
    const bool translucent = compositing_ != nullptr && compositing_->composites();
    if (drawnTranslucent_ == translucent) {
        return;
    }
    drawnTranslucent_ = translucent;
    // The native window takes its visual when it is made: a change makes it anew.
    const bool made = testAttribute(Qt::WA_WState_Created);
    if (made && translucent != isTranslucent()) {
        hide();
        destroy();
    }
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground, translucent);
    // Opaque, the window paints its own background too, so a strip it grows by before the
    // content is laid out again never shows what lies behind.
    setAutoFillBackground(!translucent);
    layout()->setContentsMargins(translucent ? QMargins(shadowMargin, shadowMargin - shadowDrop,
                                                        shadowMargin, shadowMargin + shadowDrop)
                                             : QMargins(0, 0, 0, 0));
    shadow_ = QImage();
    if (made) {
        create();
    }
}

void PopoverWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A grown window shows what lay behind its new part until it is painted: paint at once,
    // not on a later turn.
    if (isVisible()) {
        repaint();
    }
}

void PopoverWindow::paintEvent(QPaintEvent* /*event*/) {
    if (!isTranslucent()) {
        return;  // the background fill covers it; the content draws the hairline
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect panel = rect().marginsRemoved(layout()->contentsMargins());
    // The shadow: the panel's shape, blurred, a little below it; made again for a new size.
    const double ratio = devicePixelRatioF();
    if (shadow_.size() != size() * ratio) {
        QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            QPainter shape(&layer);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.setPen(Qt::NoPen);
            shape.setBrush(Qt::black);
            shape.drawRoundedRect(QRectF(panel), 12, 12);
        }
        blurImage(layer, 12 * ratio);
        shadow_ = layer;
    }
    painter.setOpacity(palette().color(QPalette::Window).lightnessF() < 0.5 ? 0.55 : 0.25);
    painter.drawImage(QPointF(0, shadowDrop), shadow_);
    painter.setOpacity(1);
    // The panel under the content, so growing never shows a gap while the content catches up.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(panel), 12, 12);
}

void PopoverWindow::showNear(std::optional<QRect> icon) {
    followCompositing();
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
    adjustSize();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    // Placed by its panel: the room for the shadow lies outside the computed place.
    const QMargins room = layout()->contentsMargins();
    const QSize panel = size().shrunkBy(room);
    move(available.isEmpty()
             ? anchor
             : popoverPosition(panel, icon, pointer, available) - QPoint(room.left(), room.top()));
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
