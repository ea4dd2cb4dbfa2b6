/*
 * Paints the popover's small widgets and works out their colours from the palette. The card,
 * divider, spinner and link row read the palette inside their paint events, so a palette change
 * needs nothing but a repaint. The status tile and the dot keep the colour they were last given,
 * so their owner has to hand them a new one when the palette changes. The colour functions build
 * on mix(), with isDark() choosing between the light and dark variants.
 */
#include "app/menu_bar_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <utility>

#include "app/app_theme.h"
#include "app/brand_image.h"
#include "notch/symbol_icon.h"

namespace vertavo::popover {

// Interpolates each channel on its own: from white (1.0) to black (0.0) by 0.66 gives 1.0 - 0.66 =
// 0.34. The amount is not clamped, so callers keep it within 0 to 1.
QColor mix(const QColor& from, const QColor& to, double amount) {
    const auto channel = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                            static_cast<float>(channel(from.greenF(), to.greenF())),
                            static_cast<float>(channel(from.blueF(), to.blueF())));
}

namespace {

QColor withAlpha(QColor color, double alpha) {
    // Replaces the alpha instead of scaling it; the colour came by value, so the caller's stays as
    // it was.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

std::string symbolKey(const QString& name) {
    return name.toStdString();
}

}  // namespace

bool isDark(const QPalette& palette) {
    // Lightness runs from 0 to 255, so the window colour counts as dark in the lower half,
    // whatever the theme calls itself.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor secondaryColor(const QPalette& palette) {
    // 4.5:1 and more on the panel and on the status card, light and dark.
    return mix(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.66);
}

QColor tertiaryColor(const QPalette& palette) {
    return mix(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.35);
}

QColor colorFor(StatusColor role, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (role) {
        case StatusColor::secondary:
            return secondaryColor(palette);
        case StatusColor::orange:
            return dark ? QColor(255, 163, 56) : QColor(184, 94, 0);
        case StatusColor::accent:
            return AppTheme::accentInk(dark);
        case StatusColor::green:
            return dark ? QColor(70, 200, 112) : QColor(34, 156, 82);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new role is left out.
    return secondaryColor(palette);
}

QColor cardColor(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // A dark card is lifted slightly towards the text colour, a light one most of the way to
    // white: a window channel of 0.9 becomes 0.9 + 0.1 * 0.7 = 0.97.
    return isDark(palette) ? mix(window, palette.color(QPalette::WindowText), 0.06)
                           : mix(window, QColor(Qt::white), 0.7);
}

StatusTile::StatusTile(QWidget* parent) : QWidget(parent) {
    setFixedSize(44, 44);
}

void StatusTile::set(const QString& symbol, const QColor& tint) {
    // Lets the owner set the tile on every redraw without causing a repaint when nothing changed.
    if (symbol == symbol_ && tint == tint_) {
        return;
    }
    symbol_ = symbol;
    tint_ = tint;
    update();
}

void StatusTile::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tint_, 0.1));
    painter.drawRoundedRect(QRectF(rect()), 13, 13);
    // Centres the 22-wide symbol in the 44-wide tile: (44 - 22) / 2 = 11.
    const QRectF symbolBox(11, 11, 22, 22);
    SymbolIcon::paint(painter, symbolBox, symbolKey(symbol_), tint_, 2.2);
}

BrandMark::BrandMark(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
}

void BrandMark::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // At least twice the points, so a scaled rendering (pictures, fractional scaling) stays
    // sharp; drawing it smaller is smoothed.
    const double ratio = std::max(painter.device()->devicePixelRatioF(), 2.0);
    // Rendered on the first paint and again when the ratio changes, for example after a move to a
    // screen with another scaling.
    if (picture_.isNull() || !qFuzzyCompare(picture_.devicePixelRatioF(), ratio)) {
        picture_ = brandImage(side_, ratio);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle counts the picture's own pixels and the target counts widget units, so
    // the whole picture fills the square at any ratio.
    painter.drawPixmap(QRectF(0, 0, side_, side_), picture_, QRectF(picture_.rect()));
}

Dot::Dot(QWidget* parent) : QWidget(parent) {
    setFixedSize(5, 5);
}

void Dot::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

void Dot::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

Card::Card(QWidget* parent) : QWidget(parent) {}

void Card::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hairline lies inside the shape: inset by half its width.
    const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setBrush(cardColor(palette()));
    painter.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.06), 0.5));
    painter.drawRoundedRect(shape, 16, 16);
}

Hairline::Hairline(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    if (orientation_ == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
    }
}

void Hairline::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(palette().color(QPalette::WindowText), 0.12));
}

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    // Twelve steps of 80 ms make one turn in 960 ms. The timer is started by showEvent(), not
    // here.
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void Spinner::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QPointF centre = QRectF(rect()).center();
    const double outer = width() / 2.0 - 1;
    // Twelve spokes, the leading one darkest.
    for (int spoke = 0; spoke < 12; ++spoke) {
        // How many steps ago this spoke was the leading one. Adding 12 keeps the remainder from
        // going negative: step 2 and spoke 11 give (2 - 11 + 12) % 12 = 3.
        const int age = (step_ - spoke + 12) % 12;
        painter.save();
        painter.translate(centre);
        painter.rotate(spoke * 30.0);
        // Fades from 0.85 at age 0 to 0.85 - 11 * 0.06 = 0.19 at age 11, so the oldest spoke still
        // shows.
        painter.setPen(QPen(withAlpha(ink, 0.85 - age * 0.06), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
        painter.restore();
    }
}

LinkRow::LinkRow(const QString& text, QString symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() highlight
    // in paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    // The keyboard can reach the row, but a click does not focus it, so the focus highlight does
    // not linger after a click.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

QSize LinkRow::sizeHint() const {
    // 13 above and below the text line, at least as tall as the symbol.
    const int line = std::max(fontMetrics().height(), 14);
    return {320, line + 26};
}

void LinkRow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor ink = colors.color(QPalette::WindowText);
    if (isDown() || underMouse() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ink, isDown() ? 0.1 : 0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(6, 3, -6, -3), 8, 8);
    }
    const double middle = height() / 2.0;
    const QRectF symbolBox(18, middle - 7, 14, 14);
    SymbolIcon::paint(painter, symbolBox, symbolKey(symbol_), ink, 1.8);
    painter.setPen(ink);
    painter.setFont(font());
    // Leaves 36 at the far end for the chevron. At a width of 320 the symbol ends at 32, the text
    // runs from 40 to 284 and the chevron starts at 292.
    const QRectF textBox(symbolBox.right() + 8, 0, width() - symbolBox.right() - 8 - 36, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text());
    const QRectF chevron(width() - 18 - 10, middle - 5, 10, 10);
    SymbolIcon::paint(painter, chevron, "chevron.right", tertiaryColor(colors), 2.6);
}

}  // namespace vertavo::popover
