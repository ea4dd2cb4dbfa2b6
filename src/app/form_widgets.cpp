/*
 * Builds the form's controls from the current palette and the application font. The colour helpers
 * choose or mix shades by how dark the window is; the widgets either ask them while painting or,
 * where the colour is stored in a palette, again when the palette changes. A Section stacks rows
 * in a Card, and a row's "separated" property, read by both, decides its top padding and the line
 * above it. Row padding goes into contents margins, which the self-painted SwitchButton therefore
 * includes in its size and drawing.
 */
#include "app/form_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace vertavo::form {
namespace {

constexpr int switchWidth = 38;
constexpr int switchHeight = 22;
constexpr int rowPaddingX = 14;
constexpr int rowPaddingY = 9;
constexpr double cardRadius = 10;

QColor mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - share) + b.redF() * share),
                            static_cast<float>(a.greenF() * (1 - share) + b.greenF() * share),
                            static_cast<float>(a.blueF() * (1 - share) + b.blueF() * share));
}

}  // namespace

Card::Card(QWidget* parent) : QFrame(parent) {}

void Card::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    // A dark card is raised by making the window colour 35 % brighter; a light one takes the
    // palette's Base colour.
    const QColor fill =
        isDark(p) ? p.color(QPalette::Window).lighter(135) : p.color(QPalette::Base);
    QColor border = p.color(QPalette::WindowText);
    border.setAlphaF(isDark(p) ? 0.12F : 0.10F);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Moved in by half a pixel so that the 1 px border fills whole pixels instead of being spread
    // over two and cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    if (layout() == nullptr) {
        return;
    }
    QColor line = p.color(QPalette::WindowText);
    line.setAlphaF(isDark(p) ? 0.14F : 0.11F);
    painter.setPen(QPen(line, 1));
    bool first = true;
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget* row = layout()->itemAt(i)->widget();
        // Skipped rows leave `first` as it is, so the first row still showing gets no line even
        // when rows above it are hidden. isHidden() asks about the row itself, whatever the state
        // of the windows around it.
        if (row == nullptr || row->isHidden()) {
            continue;
        }
        if (!first && row->property("separated").toBool()) {
            const double y = row->geometry().top() + 0.5;
            painter.drawLine(QPointF(rowPaddingX, y), QPointF(width() - rowPaddingX, y));
        }
        first = false;
    }
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QPalette ownRoles(QPalette palette) {
    // Clears the record of which roles were set explicitly but keeps the colours. A setColor
    // afterwards marks just that role, and the others are inherited again once the palette is set
    // on a widget.
    palette.setResolveMask(0);
    return palette;
}

QColor secondaryColor(const QPalette& palette) {
    // 4.5:1 and more on the window and on the raised cards, light and dark.
    return mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.35);
}

QColor warningColor(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 159, 67) : QColor(170, 80, 0);
}

QColor destructiveColor(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 180, 172) : QColor(196, 40, 40);
}

void markDestructive(QAbstractButton* button) {
    // Judged by the surroundings: during a palette change they are updated before the button.
    const QColor red = destructiveColor(
        button->parentWidget() != nullptr ? button->parentWidget()->palette() : button->palette());
    QPalette p = ownRoles(button->palette());
    // Only the enabled groups are coloured, so a disabled button keeps its usual faded text.
    p.setColor(QPalette::Active, QPalette::ButtonText, red);
    p.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    button->setPalette(p);
}

void styleScrollBar(QScrollBar* bar, const QPalette& palette) {
    // Half way between text and window colour. It is written into the style sheet as a fixed
    // value, so it does not follow the palette by itself.
    const QColor handle =
        mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.5);
    bar->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle.name()));
}

QFont textFont(TextSize size, QFont::Weight weight) {
    QFont result = QApplication::font();
    // pointSizeF() is -1 for a font sized in pixels; 10 points stand in then. With an 11 point
    // application font a caption gets 9.68 and a title 15.95.
    const double base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
    double factor = 1.0;
    switch (size) {
        case TextSize::caption:
            factor = 0.88;
            break;
        case TextSize::callout:
            factor = 0.95;
            break;
        case TextSize::body:
            break;
        case TextSize::title:
            factor = 1.45;
            break;
    }
    result.setPointSizeF(base * factor);
    result.setWeight(weight);
    return result;
}

Caption::Caption(const QString& text, QWidget* parent, TextSize size, Tone tone)
    : QLabel(parent), tone_(tone) {
    // Captions also carry texts from outside (error messages, paths): never read as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setFont(textFont(size));
    retint();
}

void Caption::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new parent, for example after a row is moved into a card, can bring another palette
    // without the application's colours changing.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        retint();
    }
}

void Caption::retint() {
    // The setPalette call below sends another PaletteChange to this label, which leads back here;
    // the flag ends that loop. The primary tone keeps the inherited text colour and needs no work.
    if (retinting_ || tone_ == Tone::primary) {
        return;
    }
    retinting_ = true;
    // The surroundings' colours, not this label's own (it overrides the text colour).
    const QPalette around =
        parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette();
    QPalette p = ownRoles(palette());
    p.setColor(QPalette::WindowText,
               tone_ == Tone::warning ? warningColor(around) : secondaryColor(around));
    setPalette(p);
    retinting_ = false;
}

Button::Button(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QSize Button::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    // Text, icon with a 6 px gap, and 14 px on both sides: a 100 px text with a 16 px icon needs
    // 150. The style's own hint wins when it is wider.
    int content = fontMetrics().horizontalAdvance(text());
    if (!icon().isNull()) {
        content += iconSize().width() + 6;
    }
    hint.setWidth(std::max(hint.width(), content + 2 * sidePadding));
    return hint;
}

QSize Button::minimumSizeHint() const {
    // The minimum equals the hint, so a layout cannot squeeze the button until its text is cut.
    return sizeHint();
}

PathLabel::PathLabel(const QString& shown, const QString& full, QWidget* parent)
    : QLabel(parent), shown_(shown) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setToolTip(full);
    setAccessibleName(full);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored lets the layout give the label whatever width is there, so a long path is elided
    // instead of widening the form.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    elide();
}

QSize PathLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("~/…/")), fontMetrics().height()};
}

QSize PathLabel::sizeHint() const {
    // Measured from the whole path, not from the text on display, so an earlier elision does not
    // lower the width asked for.
    return {fontMetrics().horizontalAdvance(shown_), fontMetrics().height()};
}

void PathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void PathLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font changes the text's width without necessarily causing a resize.
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void PathLabel::elide() {
    // Starts from the whole path each time, so characters come back when the label gets wider.
    const QString text = fontMetrics().elidedText(shown_, Qt::ElideMiddle, contentsRect().width());
    // Setting a label's text asks for a new layout, which can resize the label and lead back here;
    // an unchanged text stops that.
    if (text != QLabel::text()) {
        setText(text);
    }
}

SwitchButton::SwitchButton(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // A 100 px text needs 154 px: the switch takes 38 and 16 are spare, part of them the gap
    // between the two. The margins are added because addRow stores the row's padding there.
    return {metrics.horizontalAdvance(text()) + switchWidth + 16 + margins.left() + margins.right(),
            std::max(metrics.height(), switchHeight) + 4 + margins.top() + margins.bottom()};
}

QSize SwitchButton::minimumSizeHint() const {
    return sizeHint();
}

bool SwitchButton::hitButton(const QPoint& pos) const {
    // A check box by default takes clicks on its indicator and label only; this also covers the
    // empty stretch between text and switch.
    return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    if (!isEnabled()) {
        // Applies to everything painted after it, so text, track and knob fade together.
        painter.setOpacity(0.45);
    }
    const QRect area = contentsRect();
    // QRect::right() is left + width - 1: in an area 300 px wide that starts at 0, the track runs
    // from 261 to 299, and the text gets the 253 px before the 8 px gap.
    const QRectF track(area.right() - switchWidth + 0.0,
                       area.top() + (area.height() - switchHeight) / 2.0, switchWidth,
                       switchHeight);
    const QRect textArea(area.left(), area.top(), static_cast<int>(track.left()) - 8 - area.left(),
                         area.height());
    painter.setPen(p.color(QPalette::WindowText));
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    const bool on = isChecked();
    QColor off = p.color(QPalette::WindowText);
    off.setAlphaF(isDark(p) ? 0.28F : 0.20F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? p.color(QPalette::Highlight) : off);
    painter.drawRoundedRect(track, switchHeight / 2.0, switchHeight / 2.0);
    // The knob is 18 px with a gap of 2 px all round. On a track from 261 to 299 its left edge is
    // at 263 when off and at 279 when on.
    const double knob = switchHeight - 4.0;
    const double x = on ? track.right() - 2.0 - knob : track.left() + 2.0;
    painter.setBrush(QColor(255, 255, 255));
    QColor shade(0, 0, 0, 40);
    painter.setPen(QPen(shade, 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2.0, knob, knob));
    if (hasFocus()) {
        QColor ring = p.color(QPalette::Highlight);
        ring.setAlphaF(0.5F);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring lies 2 px outside the track and its radius grows by the same 2 px, so it runs
        // parallel to the rounded ends.
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), switchHeight / 2.0 + 2,
                                switchHeight / 2.0 + 2);
    }
}

Picker::Picker(QWidget* parent) : QComboBox(parent) {
    // StrongFocus takes in Tab and click but not the wheel. If the wheel could give focus, turning
    // it over the picker would pass the check in wheelEvent and change the value.
    setFocusPolicy(Qt::StrongFocus);
}

void Picker::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();  // the form scrolls instead
        return;
    }
    QComboBox::wheelEvent(event);
}

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // A click or Tab gives focus, after which the wheel moves the slider.
    setFocusPolicy(Qt::StrongFocus);
}

void Slider::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QSlider::wheelEvent(event);
}

// `minimum` must not be above `maximum`, as std::clamp requires. The value starts at the minimum
// until setValue is called.
Stepper::Stepper(int minimum, int maximum, QWidget* parent)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(maximum),
      value_(minimum),
      decrease_(new QToolButton(this)),
      increase_(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto setUp = [&](QToolButton* button, const QString& text, const QString& name,
                           const QString& spoken, int delta) {
        button->setObjectName(name);
        button->setText(text);
        button->setAccessibleName(spoken);
        button->setFixedSize(30, 26);
        button->setAutoRepeat(true);
        // The buttons never take the focus, so the stepper is one stop for Tab and the keys arrive
        // in keyPressEvent. Auto-repeat makes a held button send clicked again and again, one step
        // each time.
        button->setFocusPolicy(Qt::NoFocus);
        // `delta` is captured by value because the parameters of setUp are gone by the time of a
        // click.
        connect(button, &QToolButton::clicked, this, [this, delta] { step(delta); });
        layout->addWidget(button);
    };
    setUp(decrease_, QStringLiteral("\u2212"), QStringLiteral("decrease"),
          QStringLiteral("Decrease"), -1);
    setUp(increase_, QStringLiteral("+"), QStringLiteral("increase"), QStringLiteral("Increase"),
          1);
    updateButtons();
}

void Stepper::setValue(int value) {
    value_ = std::clamp(value, minimum_, maximum_);
    updateButtons();
}

void Stepper::step(int delta) {
    // At a limit the clamped value equals the old one: with a maximum of 10, a step up from 10
    // stays at 10 and sends nothing.
    const int next = std::clamp(value_ + delta, minimum_, maximum_);
    if (next == value_) {
        return;
    }
    value_ = next;
    updateButtons();
    // Sent last, so a slot that reads value() or calls setValue finds the value and the buttons
    // already up to date.
    emit valueChanged(value_);
}

void Stepper::updateButtons() {
    decrease_->setEnabled(value_ > minimum_);
    increase_->setEnabled(value_ < maximum_);
}

void Stepper::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Plus:
        case Qt::Key_Right:
            step(1);
            // The key counts as handled even at a limit, so an arrow press there does not travel
            // on to the parent and move something else.
            return;
        case Qt::Key_Down:
        case Qt::Key_Minus:
        case Qt::Key_Left:
            step(-1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

Section::Section(const QString& header, QWidget* parent)
    : QWidget(parent), card_(new Card(this)), rows_(new QVBoxLayout(card_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new QLabel(header, this);
    title->setFont(textFont(TextSize::callout, QFont::DemiBold));
    title->setContentsMargins(rowPaddingX - 2, 0, 0, 0);
    title->setAccessibleName(header);
    layout->addWidget(title);
    layout->addWidget(card_);
    rows_->setContentsMargins(0, 2, 0, 2);
    // No spacing between rows: the gaps come from the padding set in addRow, and each line is
    // drawn at the top edge of its row.
    rows_->setSpacing(0);
}

void Section::addRow(QWidget* row) {
    row->setParent(card_);
    // An unset property counts as true. A row that wants no line must have it set to false before
    // it is added, since the padding is worked out once, here.
    if (!row->property("separated").isValid()) {
        row->setProperty("separated", true);
    }
    // A row without a line (a note under its control) sits close to the row above.
    const int top = row->property("separated").toBool() ? rowPaddingY : 0;
    // The padding goes to the row's layout if there is one, else to the widget itself; giving it
    // to both would indent the content twice.
    if (row->layout() != nullptr) {
        row->layout()->setContentsMargins(rowPaddingX, top, rowPaddingX, rowPaddingY);
    } else {
        row->setContentsMargins(rowPaddingX, top, rowPaddingX, rowPaddingY);
    }
    rows_->addWidget(row);
}

}  // namespace vertavo::form
