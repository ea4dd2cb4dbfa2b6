/*
 * Frames arrive either as stills through setFrame or live through present, and both end in
 * replaceFrame, which stores the image, moves the crop's centre and asks for a repaint. paintEvent
 * then draws the part picked by aspectFillSource inside a rounded clip. Showing the widget
 * attaches it to the pipeline; hiding it detaches and drops the picture. A live image only borrows
 * its pixels, so pixels_ has to hold them for as long as frame_ is drawn from.
 */
#include "app/camera_preview.h"

#include <QPainter>
#include <QShowEvent>

#include <algorithm>

#include "camera/camera_pipeline.h"

namespace vertavo {

CameraPreview::CameraPreview(CameraPipeline* pipeline, QWidget* parent)
    : QWidget(parent), pipeline_(pipeline) {
    // The corners outside the rounded clip are not painted here, so Qt has to go on filling the
    // background behind this widget.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

CameraPreview::~CameraPreview() = default;  // the attachment detaches

void CameraPreview::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void CameraPreview::setFrame(const QImage& frame, const std::optional<NormalizedRect>& face) {
    pixels_.release();
    replaceFrame(frame, face);
}

void CameraPreview::replaceFrame(QImage frame, const std::optional<NormalizedRect>& face) {
    const bool showed = showsFrame();
    frame_ = std::move(frame);
    if (frame_.isNull()) {
        focus_.reset();
    } else {
        // The face's centre (the box has its origin at the bottom-left), else the frame's.
        const QSizeF size = frame_.size();
        // A box at x 0.4, y 0.6, 0.2 wide and 0.2 high in a 640 x 480 frame has its centre at
        // (0.5, 0.7) from the bottom-left, which gives the pixel (320, 144) counted from the top.
        const QPointF target = face ? QPointF((face->x + face->width / 2) * size.width(),
                                              (1 - (face->y + face->height / 2)) * size.height())
                                    : QPointF(size.width() / 2, size.height() / 2);
        // The first frame takes the target at once; later ones go a quarter of the remaining way,
        // so from 320 towards 400 the centre moves to 340, then 355. An empty frame resets the
        // centre, so the next picture does not glide in from an old place.
        focus_ = focus_ ? *focus_ + (target - *focus_) * followShare : target;
    }
    update();
    // Sent only when a picture appears or goes, not for each frame, and after frame_ and focus_
    // are both set, so a slot sees the new state.
    if (showed != showsFrame()) {
        emit showsFrameChanged(showsFrame());
    }
}

void CameraPreview::present(const DisplayFrame& frame) {
    const cv::Mat& rgb = frame.rgb;
    // Format_RGB888 below fits three 8-bit channels only. Another kind of matrix is dropped and
    // the previous picture stays.
    if (rgb.empty() || rgb.type() != CV_8UC3) {
        return;
    }
    // Wraps the pipeline's pixels without copying; pixels_ keeps them alive.
    pixels_ = rgb;
    // The row step is passed on because QImage would otherwise expect rows padded to 4 bytes: 12
    // bytes for a row of 3 pixels that takes 9 when packed.
    replaceFrame(QImage(pixels_.data, pixels_.cols, pixels_.rows,
                        static_cast<qsizetype>(pixels_.step), QImage::Format_RGB888),
                 frame.face);
}

void CameraPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event can come again, for example when a minimised window is restored; the check
    // keeps it from attaching twice.
    if (pipeline_ != nullptr && !attachment_.isAttached()) {
        attachment_ =
            pipeline_->attachPreview(this, [this](const DisplayFrame& frame) { present(frame); });
    }
}

void CameraPreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (attachment_.isAttached()) {
        attachment_.detach();
        // A preview shown again later starts from the live picture, not from an old one.
        replaceFrame(QImage(), std::nullopt);
        // Released after frame_ has been emptied, so no image is left pointing at these pixels.
        pixels_.release();
    }
}

QRectF CameraPreview::aspectFillSource(const QSizeF& image, const QSizeF& view) {
    return aspectFillSource(image, view, QPointF(image.width() / 2, image.height() / 2));
}

QRectF CameraPreview::aspectFillSource(const QSizeF& image, const QSizeF& view, QPointF focus) {
    // Also keeps the divisions below from dividing by zero.
    if (image.isEmpty() || view.isEmpty()) {
        return {};
    }
    // The larger ratio fills the view in both directions. For a 640 x 480 image in a 300 x 300
    // view the ratios are 0.47 and 0.625, so 480 x 480 image pixels are shown. A focus at x 320
    // puts the left edge at 80; one at x 600 would put it at 360 and is held at 160, the last
    // place inside the image.
    const double scale = std::max(view.width() / image.width(), view.height() / image.height());
    const QSizeF shown(view.width() / scale, view.height() / scale);
    const double left =
        std::clamp(focus.x() - shown.width() / 2, 0.0, image.width() - shown.width());
    const double top =
        std::clamp(focus.y() - shown.height() / 2, 0.0, image.height() - shown.height());
    return {left, top, shown.width(), shown.height()};
}

QRectF CameraPreview::shownSource() const {
    if (frame_.isNull() || !focus_) {
        return {};
    }
    return aspectFillSource(frame_.size(), QRectF(rect()).size(), *focus_);
}

QPainterPath CameraPreview::continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double limit = std::min(rect.width(), rect.height()) / 2;
    // The curve starts 1.28 radii from the corner; its controls lie nearer the corner than a
    // circle's, so the bend begins gently.
    const double reach = std::min(radius * 1.28, limit);
    if (reach <= 0) {
        path.addRect(rect);
        return path;
    }
    // How far each control point moves from the curve's end towards the corner. With a reach of
    // 12.8 it moves 8.96 and stays 3.84 short of the corner.
    const double pull = reach * 0.7;
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - reach + pull, t, r, t + reach - pull, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - reach + pull, r - reach + pull, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + reach - pull, b, l, b - reach + pull, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + reach - pull, l + reach - pull, t, l + reach, t);
    path.closeSubpath();
    return path;
}

void CameraPreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    // Set before anything is drawn, so the dark surface and the picture get the same corners.
    painter.setClipPath(continuousRoundedRect(bounds, cornerRadius_));
    // Until the first frame arrives: a dark, camera-like surface.
    painter.fillRect(bounds, QColor(28, 30, 36));
    if (!frame_.isNull()) {
        painter.drawImage(bounds, frame_,
                          aspectFillSource(frame_.size(), bounds.size(),
                                           focus_.value_or(QPointF(frame_.width() / 2.0,
                                                                   frame_.height() / 2.0))));
    }
}

}  // namespace vertavo
