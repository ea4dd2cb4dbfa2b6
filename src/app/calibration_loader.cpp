/*
 * Draws two ring widgets whose motion comes from an endless 0 to 1 animation. Each new animation
 * value asks for a repaint, and paintEvent turns the current value into arc angles. Showing the
 * widget and changes of the desktop's motion setting both lead to followMotionSetting, which
 * starts or stops the animation; hiding stops it directly. While nothing may move, painting uses a
 * fixed pose instead of the animation's last value.
 */
#include "app/calibration_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "notch/desktop_appearance.h"

namespace vertavo {

namespace {

// Runs the turning animation while the widget may move, and stops it otherwise.
void turnWhile(QVariantAnimation& turn, bool moving) {
    // A stopped turn starts again from 0, not from where it stood, so a ring shown again begins a
    // fresh cycle.
    if (!moving) {
        turn.stop();
    } else if (turn.state() != QAbstractAnimation::Running) {
        turn.start();
    }
}

// The spinner's ends are shares of the full circle: 0.72 - 0.08 = 0.64, an arc of 230.4 degrees.
constexpr double kSpinnerFrom = 0.08;
constexpr double kSpinnerTo = 0.72;
constexpr double kStillScale = 0.94;
constexpr double kStillOpacity = 0.72;
constexpr double kSpinnerAlpha = 0.42;

// The faintest foreground style: the text colour, barely there.
QColor trackColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.12F);
    return color;
}

// The owner is parent of the animation and context of the connection, so both end with the widget.
QVariantAnimation* makeTurn(QWidget* owner) {
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(1.0);
    turn->setDuration(CalibrationLoader::turnMilliseconds);
    turn->setLoopCount(-1);  // forever, each cycle from the beginning
    turn->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return turn;
}

// Converts to Qt's integer units by rounding: 7.2 degrees become 115 sixteenths.
void drawArc(QPainter& painter, const QRectF& circle, const CalibrationLoader::Arc& arc) {
    // QPainter::drawArc takes sixteenths of a degree.
    painter.drawArc(circle, static_cast<int>(std::lround(arc.startDegrees * 16)),
                    static_cast<int>(std::lround(arc.spanDegrees * 16)));
}

}  // namespace

// turn_ must exist before setDesktopAppearance runs, because that already starts or stops it.
CalibrationLoader::CalibrationLoader(double progress, const QColor& accent,
                                     const DesktopAppearance* desktop, QWidget* parent)
    : QWidget(parent), progress_(progress), accent_(accent), turn_(makeTurn(this)) {
    setFixedSize(side, side);
    setDesktopAppearance(desktop);
}

void CalibrationLoader::setDesktopAppearance(const DesktopAppearance* desktop) {
    // Drops the old connection first, so a replaced desktop no longer drives this widget and
    // setting the same one twice does not connect twice. desktop_ is a QPointer and reads as null
    // once its object is gone.
    if (desktop_ != nullptr) {
        disconnect(desktop_, nullptr, this, nullptr);
    }
    desktop_ = desktop;
    if (desktop != nullptr) {
        connect(desktop, &DesktopAppearance::changed, this,
                &CalibrationLoader::followMotionSetting);
    }
    followMotionSetting();
}

void CalibrationLoader::setProgress(double progress) {
    if (progress == progress_) {
        return;
    }
    progress_ = progress;
    update();
}

bool CalibrationLoader::reduceMotion() const {
    return desktop_ != nullptr && desktop_->reduceMotion();
}

bool CalibrationLoader::inMotion() const {
    // isAnimating_ is set at the first show and stays set; from then on visibility and the motion
    // setting decide.
    return isAnimating_ && isVisible() && !reduceMotion();
}

bool CalibrationLoader::isTurning() const {
    return turn_->state() == QAbstractAnimation::Running;
}

double CalibrationLoader::phase() const {
    return inMotion() ? turn_->currentValue().toDouble() : 0.0;
}

double CalibrationLoader::progressShare(double progress) {
    // NaN and infinities count as no progress, since std::clamp would let NaN through. The minimum
    // then applies, so 0 and NaN both give 0.02, an arc of 7.2 degrees.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    return std::max(clamped, minimumShare);
}

CalibrationLoader::Arc CalibrationLoader::progressArc(double progress) {
    // From twelve o'clock, clockwise (negative in Qt's angles).
    return {90.0, -360.0 * progressShare(progress)};
}

CalibrationLoader::Arc CalibrationLoader::spinnerArc(double degrees) {
    // At 0 degrees the arc starts at -28.8, just below three o'clock, and spans -230.4. Turning
    // subtracts from the start because Qt counts counter-clockwise.
    return {-(360.0 * kSpinnerFrom + degrees), -360.0 * (kSpinnerTo - kSpinnerFrom)};
}

CalibrationLoader::SpinnerPose CalibrationLoader::poseAt(double phase, bool inMotion) {
    // The still pose equals the pose at phase 0. Halfway through a cycle the result is 180
    // degrees, scale 0.97 and opacity 0.86; the next cycle drops back to 0.94 and 0.72.
    if (!inMotion) {
        return {0.0, kStillScale, kStillOpacity};
    }
    const double t = std::clamp(phase, 0.0, 1.0);
    return {360.0 * t, kStillScale + (1 - kStillScale) * t,
            kStillOpacity + (1 - kStillOpacity) * t};
}

void CalibrationLoader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    isAnimating_ = true;
    followMotionSetting();
}

void CalibrationLoader::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_->stop();  // a hidden welcome window costs no animation frames
}

void CalibrationLoader::followMotionSetting() {
    // The repaint that follows is needed even when the turn stops: no more animation values
    // arrive, and the still pose would otherwise not be drawn.
    turnWhile(*turn_, inMotion());
    update();
}

void CalibrationLoader::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The strokes stay inside the square.
    const double inset = trackWidth / 2;
    // With an inset of 3 the circle is 62 across in the 68 square.
    const QRectF circle(inset, inset, side - 2 * inset, side - 2 * inset);

    QPen track(trackColor(palette()), trackWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.drawEllipse(circle);

    QPen progressPen(accent_, trackWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(progressPen);
    drawArc(painter, circle, progressArc(progress_));

    const SpinnerPose pose = spinnerPose();
    QColor spinnerColor = accent_;
    spinnerColor.setAlphaF(static_cast<float>(kSpinnerAlpha));
    // Opacity and scale affect everything painted afterwards, so the spinner comes last, after the
    // track and the progress arc. The opacity multiplies the pen's own alpha: 0.42 * 0.72 is about
    // 0.30 while still.
    painter.setOpacity(pose.opacity);
    // Moving the origin to the centre and back makes the ring shrink around its middle; scaling
    // alone would pull it towards the top left corner.
    painter.translate(circle.center());
    painter.scale(pose.scale, pose.scale);
    painter.translate(-circle.center());
    painter.setPen(QPen(spinnerColor, spinnerWidth, Qt::SolidLine, Qt::RoundCap));
    drawArc(painter, circle, spinnerArc(pose.degrees));
}

ActivitySpinner::ActivitySpinner(int side, const QColor& tint, const DesktopAppearance* desktop,
                                 QWidget* parent)
    : QWidget(parent), side_(side), tint_(tint), turn_(makeTurn(this)) {
    setFixedSize(side, side);
    // Replaces the loader's turn time set by makeTurn, before the animation can start.
    turn_->setDuration(900);
    setDesktopAppearance(desktop);
}

void ActivitySpinner::setDesktopAppearance(const DesktopAppearance* desktop) {
    if (desktop_ != nullptr) {
        disconnect(desktop_, nullptr, this, nullptr);
    }
    desktop_ = desktop;
    if (desktop != nullptr) {
        connect(desktop, &DesktopAppearance::changed, this, &ActivitySpinner::followMotionSetting);
    }
    followMotionSetting();
}

bool ActivitySpinner::inMotion() const {
    // Without a desktop, motion is allowed.
    return isVisible() && (desktop_ == nullptr || !desktop_->reduceMotion());
}

bool ActivitySpinner::isTurning() const {
    return turn_->state() == QAbstractAnimation::Running;
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followMotionSetting();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_->stop();  // nothing turns while nobody sees it
}

void ActivitySpinner::followMotionSetting() {
    turnWhile(*turn_, inMotion());
    update();
}

void ActivitySpinner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the side but at least 2: a side of 32 gives 4, and sides up to 16 give 2.
    const double width = std::max(2.0, side_ / 8.0);
    const QRectF circle(width / 2, width / 2, side_ - width, side_ - width);
    painter.setPen(QPen(trackColor(palette()), width));
    painter.drawEllipse(circle);
    const double degrees = inMotion() ? 360.0 * turn_->currentValue().toDouble() : 0.0;
    painter.setPen(QPen(tint_, width, Qt::SolidLine, Qt::RoundCap));
    // A 100-degree arc running clockwise from the top; after a quarter turn it starts at 0, three
    // o'clock.
    drawArc(painter, circle, {90.0 - degrees, -100.0});
}

}  // namespace vertavo
