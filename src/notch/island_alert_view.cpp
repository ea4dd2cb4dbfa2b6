#include "notch/island_alert_view.h"

#include "notch/image_blur.h"
#include "notch/island_easing.h"
#include "notch/island_model.h"
#include "notch/symbol_icon.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <string>

namespace vertavo {

namespace {

// These lengths are in device-independent pixels; the device pixel ratio comes in only where an
// image is sized or blurred.
constexpr double rowSidePadding = 17;
constexpr double rowTopPadding = 18;
constexpr double rowSpacing = 12;
constexpr double tileSide = 40;
constexpr double tileRadius = 13;
constexpr double symbolSide = 26;
constexpr double textSpacing = 3;
constexpr double closeSide = 24;
constexpr double closeSymbolSide = 9;
// Semibold at 9 px: a line about 1.3 px wide.
constexpr double closeSymbolWeight = 3.5;
// Scale of the tile and its symbol at content progress 0; paintRow brings it linearly to 1.
constexpr double collapsedSymbolScale = 0.76;
// Blur radius as the content begins to appear; paintEvent shrinks it to zero as the content
// becomes fully visible.
constexpr double hiddenContentBlur = 3;
// Strength at full expansion; paintEvent multiplies it by the expansion, so a collapsed island
// casts no shadow.
constexpr double shadowOpacity = 0.30;
constexpr double shadowBlur = 10;
constexpr double shadowOffsetY = 5;
constexpr double hairlineWidth = 0.5;
// How far a glyph may reach past the box its text is laid out in.
constexpr double glyphSlack = 4;

const QString dismissText = QStringLiteral("Dismiss posture alert");

// Replaces the colour's alpha rather than multiplying it, so a colour that was already translucent
// loses its own alpha.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor white(double alpha = 1) {
    return withAlpha(Qt::white, alpha);
}
QColor black(double alpha = 1) {
    return withAlpha(Qt::black, alpha);
}

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed paddings; the
// family stays the application's default.
QFont islandFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// rowGeometry measures with this font and paintRow draws with it; using different fonts there
// would cut or misplace the text.
QFont titleFont() {
    return islandFont(13, QFont::DemiBold);
}
QFont subtitleFont() {
    return islandFont(11, QFont::Normal);
}

// The glass's tint: a blue-grey near black on dark desktops, near white on light ones.
QColor glassTint(bool dark, double alpha) {
    return withAlpha(dark ? QColor(16, 18, 24) : QColor(250, 250, 252), alpha);
}

// Tween values are not limited to 0..1, since they follow whatever their curve returns; opacities
// need this limit.
double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// The device pixels `rect` touches, and one more all round for its antialiased edge.
QRect devicePixels(const QRectF& rect, double ratio) {
    // With a ratio of 2, a rect from 10.25 to 20.25 covers 20.5 to 40.5 and touches pixels 20 to
    // 40; the result runs from 19 to 41.
    const QPoint topLeft(static_cast<int>(std::floor(rect.left() * ratio)) - 1,
                         static_cast<int>(std::floor(rect.top() * ratio)) - 1);
    // QRect takes this corner as inclusive, so the rounded-up edge is already the one extra pixel
    // and needs no addition.
    const QPoint bottomRight(static_cast<int>(std::ceil(rect.right() * ratio)),
                             static_cast<int>(std::ceil(rect.bottom() * ratio)));
    return {topLeft, bottomRight};
}

// Where an image of the device pixels `pixels` lies in the view's coordinates.
QRectF placeOf(const QRect& pixels, double ratio) {
    // Inverse of the scaling in devicePixels: at a ratio of 2, pixels 19 to 41 (23 of them) lie at
    // 9.5 with a size of 11.5. Deriving the place from whole pixels avoids resampling the layer at
    // a fractional offset.
    return {QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio};
}

QImage transparentLayer(const QRect& pixels, double ratio) {
    // Premultiplied ARGB is the format blurImage works in, so the row's layer is blurred without a
    // conversion first.
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, and both the blur and the shadow read pixels that
    // no drawing touches.
    image.fill(Qt::transparent);
    return image;
}

std::string symbolFor(IslandFeedback feedback) {
    return symbolName(feedback).toStdString();
}

// The close button takes clicks, focus-less, and carries the tooltip and the accessible name;
// the view draws its disc and cross with the rest of the row.
class IslandCloseButton final : public QAbstractButton {
  public:
    explicit IslandCloseButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(dismissText);
        setAccessibleName(dismissText);
        setObjectName(QStringLiteral("islandCloseButton"));
        setCursor(Qt::ArrowCursor);
    }

  protected:
    // QAbstractButton leaves paintEvent pure virtual, so the empty override is required.
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& pos) const override {
        // Round like the disc it stands for.
        const QPointF centre = QRectF(rect()).center();
        // Measures from the middle of the pixel. In a 24 × 24 button the top middle pixel (12, 0)
        // is about 11.5 from the centre and counts, while the corner (0, 0) is about 16.3 away and
        // does not.
        return std::hypot(pos.x() + 0.5 - centre.x(), pos.y() + 0.5 - centre.y()) <= width() / 2.0;
    }
};

}  // namespace

// The colours are given by position, so their order here must match the order of the palette's
// fields.
IslandPalette IslandPalette::forScheme(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) {
        return {white(), white(0.62), white(0.14), white(0.72), white(0.10)};
    }
    return {black(0.82), black(0.58), black(0.12), black(0.58), black(0.07)};
}

IslandPalette IslandPalette::forAppearance(NotchAlertAppearance appearance, ColorScheme scheme) {
    IslandPalette palette = forScheme(scheme);
    // Glass lets the desktop show through: its subtitle is set a step stronger so that, with
    // the tint below, it keeps 4.5:1 over any content.
    if (appearance == NotchAlertAppearance::liquidGlass) {
        palette.subtitle = scheme == ColorScheme::dark ? white(0.85) : black(0.72);
    }
    return palette;
}

// No value means the appearance has no scheme of its own and follows the desktop.
std::optional<ColorScheme> preferredScheme(NotchAlertAppearance appearance) {
    switch (appearance) {
        case NotchAlertAppearance::black:
            return ColorScheme::dark;
        case NotchAlertAppearance::white:
            return ColorScheme::light;
        case NotchAlertAppearance::liquidGlass:
        case NotchAlertAppearance::system:
            break;
    }
    return std::nullopt;
}

// For example, a black appearance on a light desktop gives dark, so the text turns white; system
// on the same desktop gives light.
ColorScheme effectiveScheme(NotchAlertAppearance appearance, ColorScheme desktop) {
    return preferredScheme(appearance).value_or(desktop);
}

std::vector<QColor> backgroundColors(NotchAlertAppearance appearance, ColorScheme effective) {
    const bool dark = effective == ColorScheme::dark;
    switch (appearance) {
        case NotchAlertAppearance::liquidGlass:
            // Nothing is blurred behind the island on Linux: a tint this dense keeps the texts at
            // 4.5:1 from white to black content, and still lets a fifth to a third of it show
            // through.
            return dark ? std::vector<QColor>{glassTint(dark, 0.68), glassTint(dark, 0.68),
                                              glassTint(dark, 0.74)}
                        : std::vector<QColor>{glassTint(dark, 0.84), glassTint(dark, 0.80),
                                              glassTint(dark, 0.82)};
        case NotchAlertAppearance::black:
            return {black(), black()};
        case NotchAlertAppearance::white:
            return {white(), white()};
        case NotchAlertAppearance::system:
            break;
    }
    return dark ? std::vector<QColor>{black(), black()} : std::vector<QColor>{white(), white()};
}

QPainterPath islandShape(const QRectF& rect, bool attached) {
    // Radii are held to half the shorter side so that opposite corners cannot overlap: a 100 × 20
    // rect gets corners of at most 10.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const double top = std::min(attached ? 0.0 : IslandAlertView::cornerRadius, limit);
    const double bottom = std::min(IslandAlertView::cornerRadius, limit);
    QPainterPath path;
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();
    // The outline runs clockwise from the top left. Qt counts arc angles counter-clockwise from
    // three o'clock, so each corner sweeps by -90.
    path.moveTo(l + top, t);
    path.lineTo(r - top, t);
    // An attached island has square top corners, where the straight edges already meet.
    if (top > 0) {
        path.arcTo(r - 2 * top, t, 2 * top, 2 * top, 90, -90);
    }
    path.lineTo(r, b - bottom);
    path.arcTo(r - 2 * bottom, b - 2 * bottom, 2 * bottom, 2 * bottom, 0, -90);
    path.lineTo(l + bottom, b);
    path.arcTo(l, b - 2 * bottom, 2 * bottom, 2 * bottom, 270, -90);
    path.lineTo(l, t + top);
    if (top > 0) {
        path.arcTo(l, t, 2 * top, 2 * top, 180, -90);
    }
    path.closeSubpath();
    return path;
}

// One drawn value following the model, with the easing the controller chose for the change.
class IslandAlertView::Tween {
  public:
    Tween(double initial, QWidget* owner, std::function<void()> onStep)
        : value_(initial), owner_(owner), onStep_(std::move(onStep)) {
        // The animation only supplies linear progress from 0 to 1; the shape of the motion comes
        // from curve_.
        animation_ = new QVariantAnimation(owner);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        QObject::connect(animation_, &QVariantAnimation::valueChanged, owner,
                         [this](const QVariant& progress) { step(progress.toDouble()); });
    }
    // The animation is also a child of the owner. The view destroys its tweens before its QWidget
    // base deletes children, so it is deleted once, and no step can reach a destroyed tween.
    ~Tween() { delete animation_; }
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    [[nodiscard]] double value() const { return value_; }

    void stop() { animation_->stop(); }

    // Stops first so that a running animation cannot overwrite the target, and still notifies, so
    // geometry and repaint follow as they do for a step.
    void jumpTo(double target) {
        animation_->stop();
        from_ = to_ = value_ = target;
        changed();
    }

    void animateTo(double target, const IslandAnimation& animation) {
        const IslandEasing easing = IslandEasing::from(animation);
        // A change without duration lands on its target at once, through the same notification.
        if (easing.duration <= 0) {
            jumpTo(target);
            return;
        }
        animation_->stop();
        // Starts from the value now drawn, so a change that interrupts another continues without a
        // jump: an expansion reversed at 0.6 runs from 0.6 to 0.
        from_ = value_;
        to_ = target;
        curve_ = easing.curve;
        // Seconds become whole milliseconds, 0.35 giving 350; a positive duration too short to
        // round to one still gets one.
        animation_->setDuration(std::max(1, static_cast<int>(std::lround(easing.duration * 1000))));
        animation_->start();
    }

  private:
    void step(double progress) {
        // There is no curve until the first animateTo with a positive duration.
        if (!curve_) {
            return;
        }
        // From 0.6 to 0 with the curve at 0.5 this gives 0.3. A curve that exceeds 1 carries the
        // value past its target.
        value_ = from_ + (to_ - from_) * curve_(progress);
        changed();
    }
    void changed() {
        // Runs before the repaint is requested, so the button and the reported outline are current
        // by the time the frame is drawn.
        if (onStep_) {
            onStep_();
        }
        owner_->update();
    }

    double value_;
    double from_ = 0;
    double to_ = 0;
    std::function<double(double)> curve_;
    QWidget* owner_;
    std::function<void()> onStep_;
    QVariantAnimation* animation_;
};

// The parts of the row, in the view's coordinates.
struct IslandAlertView::RowGeometry {
    QRectF tile;
    QRectF title;
    QRectF subtitle;
    QRectF close;
};

// The desktop is kept by reference and must outlive the view; the model may be destroyed first,
// which onModelGone handles.
IslandAlertView::IslandAlertView(IslandModel& model, const IslandLayout& layout,
                                 std::function<void()> dismiss, const DesktopAppearance& desktop,
                                 QWidget* parent)
    : QWidget(parent),
      model_(&model),
      layout_(layout),
      dismiss_(std::move(dismiss)),
      desktop_(desktop),
      previousFeedback_(model.feedback()),
      currentFeedback_(model.feedback()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("islandAlertView"));

    // The tweens start at the model's present state, so a view made for an expanded island shows
    // it without animating. Only expansion changes geometry, so only it has a step callback; the
    // other two just repaint.
    expansion_ = std::make_unique<Tween>(model.expanded() ? 1.0 : 0.0, this, [this] {
        syncInteraction();
        emit islandShapeChanged();
    });
    content_ = std::make_unique<Tween>(model.contentVisible() ? 1.0 : 0.0, this, nullptr);
    // Starts finished, so the first message does not cross-fade from anything.
    morph_ = std::make_unique<Tween>(1.0, this, nullptr);

    auto* close = new IslandCloseButton(this);
    close_ = close;
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (model_ && model_->contentVisible() && dismiss_) {
            // The copy keeps the function alive for the whole call even if the action destroys
            // this view and its member with it.
            const auto action = dismiss_;
            action();
        }
    });

    connect(&model, &IslandModel::expandedChanged, this,
            [this](bool expanded, IslandAnimation animation) {
                expansion_->animateTo(expanded ? 1.0 : 0.0, animation);
            });
    connect(&model, &IslandModel::contentVisibleChanged, this,
            &IslandAlertView::onContentVisibleChanged);
    connect(&model, &IslandModel::feedbackChanged, this, &IslandAlertView::onFeedbackChanged);
    connect(&model, &IslandModel::appearanceChanged, this, [this] { update(); });
    connect(&desktop, &DesktopAppearance::changed, this, [this] { update(); });
    // QObject's destructor emits this after the IslandModel part is gone, so the handler must not
    // call the model.
    connect(&model, &QObject::destroyed, this, &IslandAlertView::onModelGone);
    // Needs the tweens and the button in place: the geometry reads the expansion.
    syncInteraction();
}

void IslandAlertView::onModelGone() {
    // Freezes the drawn values; from here on, the functions that read the model test the pointer
    // first.
    expansion_->stop();
    content_->stop();
    morph_->stop();
    syncInteraction();
    emit islandShapeChanged();
    update();
}

// Defined here because destroying the tweens needs the full Tween type, which only this file
// defines.
IslandAlertView::~IslandAlertView() = default;

QSize IslandAlertView::sizeHint() const {
    return islandPanelGeometry(layout_, QRectF(0, 0, layout_.width + 2 * islandPanelSideRoom, 1))
        .size();
}

ColorScheme IslandAlertView::scheme() const {
    // Without a model the view follows the desktop's scheme.
    const NotchAlertAppearance appearance =
        model_ ? model_->appearance() : NotchAlertAppearance::system;
    return effectiveScheme(appearance, desktop_.colorScheme());
}

QColor IslandAlertView::accentColor() const {
    return color(accent(currentFeedback_), scheme() == ColorScheme::dark);
}

QAbstractButton* IslandAlertView::closeButton() const {
    return close_;
}

double IslandAlertView::expansion() const {
    // The drawn value, which trails the model's expanded state while an animation runs.
    return expansion_->value();
}

double IslandAlertView::contentProgress() const {
    return content_->value();
}

QPainterPath IslandAlertView::currentIslandShape() const {
    // A detached island vanishes when collapsed and so has no outline; an attached one keeps its
    // collapsed shape.
    if (!model_ || (!layout_.attached && expansion_->value() <= 0)) {
        return {};
    }
    return islandShape(islandRect(), layout_.attached);
}

QRectF IslandAlertView::islandRect() const {
    const double e = expansion_->value();
    // The minimum keeps a collapsed island visible when the cutout has little or no height.
    const double collapsedHeight = std::max(layout_.cutoutHeight, collapsedMinimumHeight);
    const double expandedHeight = layout_.cutoutHeight + islandCardHeight;
    // A collapsed width of 200 and a full width of 400 give 250 at an expansion of 0.25. The
    // expansion is not clamped, so an overshooting curve briefly makes the island larger than its
    // layout.
    const double w = layout_.collapsedWidth + (layout_.width - layout_.collapsedWidth) * e;
    const double h = collapsedHeight + (expandedHeight - collapsedHeight) * e;
    return {(width() - w) / 2, layout_.topMargin, w, h};
}

void IslandAlertView::onContentVisibleChanged(bool visible, IslandAnimation animation) {
    content_->animateTo(visible ? 1.0 : 0.0, animation);
    // The button follows the model's state, not the fade: it is hidden as soon as the row starts
    // to disappear.
    syncInteraction();
}

void IslandAlertView::onFeedbackChanged(IslandFeedback feedback, IslandAnimation animation) {
    // Must come before the next assignment, or the old message would be lost. A change during a
    // cross-fade fades from the message that was arriving and drops the older one.
    previousFeedback_ = currentFeedback_;
    currentFeedback_ = feedback;
    // animateTo starts from the current value, which is normally 1 by now, so without this reset
    // nothing would fade.
    morph_->jumpTo(0);
    morph_->animateTo(1, animation);
    syncInteraction();
}

void IslandAlertView::syncInteraction() {
    const bool visible = model_ && model_->contentVisible();
    if (close_) {
        // Rounds outwards to whole pixels, so a disc from 100.3 to 124.3 gets a button from 100 to
        // 125, one pixel wider than the disc.
        close_->setGeometry(rowGeometry(islandRect()).close.toAlignedRect());
        close_->setVisible(visible);
    }
    // Hidden from assistive technologies while the row is hidden.
    setAccessibleName(visible ? title(currentFeedback_) : QString());
    setAccessibleDescription(visible ? subtitle(currentFeedback_) : QString());
}

void IslandAlertView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The island is centred in the view's width, so a resize moves it and the button without any
    // tween step.
    syncInteraction();
    emit islandShapeChanged();
}

IslandAlertView::RowGeometry IslandAlertView::rowGeometry(const QRectF& island) const {
    // Positions are taken from the island's current edges, so during expansion the tile moves with
    // the left edge and the close disc with the right one.
    const double top = island.top() + layout_.cutoutHeight + rowTopPadding;
    const double left = island.left() + rowSidePadding;
    const double right = island.right() - rowSidePadding;
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const IslandFeedback feedback = currentFeedback_;
    // The texts keep their ideal width; they are never squeezed.
    const double textWidth =
        std::ceil(std::max(titleMetrics.horizontalAdvance(title(feedback)),
                           subtitleMetrics.horizontalAdvance(subtitle(feedback))));
    const double textHeight = titleMetrics.height() + textSpacing + subtitleMetrics.height();
    // The tallest part sets the row's height and the others are centred in it: with a text height
    // of 32 the tile's 40 wins, the text starts 4 lower and the close disc 8 lower.
    const double rowHeight = std::max({tileSide, textHeight, closeSide});
    const double textTop = top + (rowHeight - textHeight) / 2;
    const double textLeft = left + tileSide + rowSpacing;
    RowGeometry row;
    row.tile = QRectF(left, top + (rowHeight - tileSide) / 2, tileSide, tileSide);
    row.title = QRectF(textLeft, textTop, textWidth, titleMetrics.height());
    row.subtitle = QRectF(textLeft, textTop + titleMetrics.height() + textSpacing, textWidth,
                          subtitleMetrics.height());
    row.close = QRectF(right - closeSide, top + (rowHeight - closeSide) / 2, closeSide, closeSide);
    return row;
}

void IslandAlertView::paintRow(QPainter& painter, const QRectF& island, IslandFeedback feedback,
                               ColorScheme scheme) const {
    const RowGeometry row = rowGeometry(island);
    const IslandPalette palette = IslandPalette::forAppearance(
        model_ ? model_->appearance() : NotchAlertAppearance::system, scheme);
    const QColor tint = color(accent(feedback), scheme == ColorScheme::dark);
    const bool reduceMotion = desktop_.reduceMotion();
    const double scale =
        reduceMotion ? 1.0 : collapsedSymbolScale + (1 - collapsedSymbolScale) * content_->value();

    painter.save();
    painter.translate(row.tile.center());
    painter.scale(scale, scale);
    painter.translate(-row.tile.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tint, 0.14));
    painter.drawRoundedRect(row.tile, tileRadius, tileRadius);
    const QRectF symbol(row.tile.center().x() - symbolSide / 2,
                        row.tile.center().y() - symbolSide / 2, symbolSide, symbolSide);
    SymbolIcon::paint(painter, symbol, symbolFor(feedback), tint);
    painter.restore();

    painter.setPen(palette.title);
    painter.setFont(titleFont());
    painter.drawText(row.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     title(feedback));
    painter.setPen(palette.subtitle);
    painter.setFont(subtitleFont());
    painter.drawText(row.subtitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     subtitle(feedback));

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.closeDisc);
    painter.drawEllipse(row.close);
    const QRectF cross(row.close.center().x() - closeSymbolSide / 2,
                       row.close.center().y() - closeSymbolSide / 2, closeSymbolSide,
                       closeSymbolSide);
    SymbolIcon::paint(painter, cross, "xmark", palette.closeSymbol, closeSymbolWeight);
}

void IslandAlertView::paintContent(QPainter& painter, const QRectF& island,
                                   ColorScheme scheme) const {
    painter.save();
    // A morph cross-fades the old message into the new one.
    const double morph = clamp01(morph_->value());
    // After the morph, or between equal messages, a single opaque row is enough.
    const bool crossFade = morph < 1 && previousFeedback_ != currentFeedback_;
    if (crossFade) {
        // At a morph of 0.25 the old row is drawn at 0.75 and the new one at 0.25. setOpacity
        // replaces the painter's opacity, so one set by the caller would be lost here.
        painter.setOpacity(1 - morph);
        paintRow(painter, island, previousFeedback_, scheme);
    }
    painter.setOpacity(crossFade ? morph : 1.0);
    paintRow(painter, island, currentFeedback_, scheme);
    painter.restore();
}

void IslandAlertView::paintEvent(QPaintEvent*) {
    if (!model_) {
        return;
    }
    const double e = expansion_->value();
    const double opacity = layout_.attached ? 1.0 : clamp01(e);
    if (opacity <= 0) {
        return;
    }
    const QRectF island = islandRect();
    const QPainterPath shape = islandShape(island, layout_.attached);
    const ColorScheme effective = scheme();
    const IslandPalette palette = IslandPalette::forAppearance(model_->appearance(), effective);
    const double ratio = devicePixelRatioF();
    const double visible = content_->value();
    const double contentBlur =
        visible > 0 && !desktop_.reduceMotion() ? hiddenContentBlur * (1 - visible) * ratio : 0.0;

    // The island is drawn into a layer first: its alpha casts the shadow. The layer covers the
    // island's own pixels and as far past its edge as blurred content spreads.
    const int spill = blurReach(contentBlur);
    const QRect pixels = devicePixels(island, ratio).adjusted(-spill, -spill, spill, spill);
    QImage layer = transparentLayer(pixels, ratio);
    {
        QPainter p(&layer);
        p.translate(-placeOf(pixels, ratio).topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient gradient(island.topLeft(), island.bottomLeft());
        const std::vector<QColor> colors = backgroundColors(model_->appearance(), effective);
        for (std::size_t i = 0; i < colors.size(); ++i) {
            gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colors.size() - 1),
                                colors[i]);
        }
        p.fillPath(shape, gradient);
        p.strokePath(shape, QPen(palette.hairline, hairlineWidth));

        if (visible >= 1) {
            p.setClipPath(shape);
            paintContent(p, island, effective);
        } else if (visible > 0) {
            // Fading content is faded and blurred as one piece, in an image of its own that
            // holds the row and its blur's spread.
            const RowGeometry row = rowGeometry(island);
            const QRectF content = (row.tile | row.title | row.subtitle | row.close)
                                       .adjusted(-glyphSlack, -glyphSlack, glyphSlack, glyphSlack) &
                                   island;
            const QRect band =
                devicePixels(content, ratio).adjusted(-spill, -spill, spill, spill) & pixels;
            if (!band.isEmpty()) {
                QImage rowLayer = transparentLayer(band, ratio);
                {
                    QPainter r(&rowLayer);
                    r.translate(-placeOf(band, ratio).topLeft());
                    r.setRenderHint(QPainter::Antialiasing);
                    r.setRenderHint(QPainter::TextAntialiasing);
                    r.setClipPath(shape);
                    paintContent(r, island, effective);
                }
                blurImage(rowLayer, contentBlur);
                p.setOpacity(clamp01(visible));
                p.drawImage(placeOf(band, ratio), rowLayer);
            }
        }
    }
    QPainter painter(this);
    painter.setOpacity(opacity);
    const QRectF place = placeOf(pixels, ratio);
    const double shadow = shadowOpacity * clamp01(e);
    if (shadow > 0) {
        painter.save();
        painter.setOpacity(opacity * shadow);
        shadowOf(layer, shadowBlur * ratio)
            .draw(painter, place.topLeft() + QPointF(0, shadowOffsetY));
        painter.restore();
    }
    painter.drawImage(place, layer);
}

}  // namespace vertavo
