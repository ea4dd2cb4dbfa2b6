#include "app/popover_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <functional>

#include "app/popover_placement.h"
#include "notch/desktop_compositing.h"
#include "notch/image_blur.h"

namespace vertavo {

namespace {

Qt::WindowFlags flagsFor(PopoverKind kind) {
    if (kind == PopoverKind::grab) {
        return Qt::Popup | Qt::FramelessWindowHint;
    }
    // No taskbar entry, no frame, above the windows it was opened over.
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

// A clear window that takes every click on it, for the focus popover.
class ClickCatcher final : public QWidget {
  public:
    explicit ClickCatcher(std::function<void()> pressed)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          pressed_(std::move(pressed)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        pressed_();
    }
    // Nothing drawn: the cleared, transparent background is all there is.
    void paintEvent(QPaintEvent* /*event*/) override {}

  private:
    std::function<void()> pressed_;
};

}  // namespace

PopoverWindow::PopoverWindow(QWidget* content, PopoverKind kind, QWidget* parent)
    : QWidget(parent, flagsFor(kind)), kind_(kind) {
    setAccessibleName(QStringLiteral("Vertavo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Follows the content as it grows and shrinks (a calibration block comes and goes).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    qApp->installEventFilter(this);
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

void PopoverWindow::showNear(std::optional<QRect> icon, std::optional<QPoint> activation) {
    followCompositing();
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
    QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    // Without a window manager the usable area is the whole screen, panels and all.
    if (screen != nullptr && available == screen->geometry() && reservedEdges_) {
        if (const std::optional<QMargins> edges = reservedEdges_()) {
            available &= screen->virtualGeometry().marginsRemoved(*edges);
        }
    }
    // Placed by its panel: the room for the shadow lies outside the computed place.
    const QMargins room = layout()->contentsMargins();
    if (!available.isEmpty()) {
        move(popoverPosition(size().shrunkBy(room), icon, activation, screen->geometry(),
                             available) -
             QPoint(room.left(), room.top()));
    } else if (anchor) {
        move(*anchor);
    }
    activeSinceShown_ = false;
    if (kind_ == PopoverKind::focus && !available.isEmpty()) {
        // The usable area only: a window over the whole screen would count as full-screen.
        const QPointer<PopoverWindow> self(this);
        catcher_ = std::make_unique<ClickCatcher>([self] {
            if (self) {
                self->close();
            }
        });
        catcher_->setGeometry(available);
        catcher_->show();
    }
    show();
    raise();
    activateWindow();
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Its memory (a picture of the whole screen) goes with it.
    if (catcher_) {
        catcher_.release()->deleteLater();
    }
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    // A popup closes on Escape by itself; the focused window does it here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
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
