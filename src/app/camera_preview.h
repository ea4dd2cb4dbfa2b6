#pragma once

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <optional>

#include <opencv2/core/mat.hpp>

#include "camera/display_feed.h"

namespace vertavo {

class CameraPipeline;

// The live camera picture: the running pipeline's display frames, filling the widget while
// keeping their aspect ratio (cropped at the edges, never letter-boxed, not mirrored), clipped
// to rounded corners. The crop is centred on the detected face while one is known, and on the
// frame's centre otherwise, following it a step per frame so it glides instead of jumping. It
// attaches to the pipeline while shown and detaches when hidden or gone; neither starts nor stops
// the camera, so it shows frames only while the camera runs.
class CameraPreview : public QWidget {
    Q_OBJECT

  public:
    // `pipeline` may be null (no live picture); otherwise it must outlive the preview.
    explicit CameraPreview(CameraPipeline* pipeline, QWidget* parent = nullptr);
    ~CameraPreview() override;
    CameraPreview(const CameraPreview&) = delete;
    CameraPreview& operator=(const CameraPreview&) = delete;

    void setCornerRadius(double radius);
    // Shows `frame` until the next one (the pipeline's frames come here; so may a still), with
    // the box of the face in it when one is known (normalised, origin at the bottom-left).
    void setFrame(const QImage& frame, const std::optional<NormalizedRect>& face = std::nullopt);
    // The part of the current frame shown now, in its pixels; empty without a frame.
    [[nodiscard]] QRectF shownSource() const;
    // Each frame moves the crop's centre this share of the way to where it should be.
    static constexpr double followShare = 0.25;
    [[nodiscard]] const QImage& frame() const { return frame_; }
    // True once a frame is on screen, until the preview is hidden or given an empty frame.
    [[nodiscard]] bool showsFrame() const { return !frame_.isNull(); }
    [[nodiscard]] bool isAttached() const { return attachment_.isAttached(); }

    // The part of an image of size `image` shown in a view of size `view`: the view's aspect
    // ratio, as large as fits, centred. Empty when either size is empty.
    [[nodiscard]] static QRectF aspectFillSource(const QSizeF& image, const QSizeF& view);
    // The same part centred on `focus` (in the image's pixels) as far as the image allows.
    [[nodiscard]] static QRectF aspectFillSource(const QSizeF& image, const QSizeF& view,
                                                 QPointF focus);
    // A rectangle with corners of the continuous kind: the curve eases into the straight edges.
    [[nodiscard]] static QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

  signals:
    // showsFrame() changed: the first frame arrived, or the picture went.
    void showsFrameChanged(bool shows);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void present(const DisplayFrame& frame);
    void replaceFrame(QImage frame, const std::optional<NormalizedRect>& face);

    CameraPipeline* pipeline_;
    PreviewAttachment attachment_;
    double cornerRadius_ = 0;
    cv::Mat pixels_;  // keeps a pipeline frame's pixels alive under frame_
    QImage frame_;
    // Where the crop is centred now, in the frame's pixels; set with the first frame.
    std::optional<QPointF> focus_;
};

}  // namespace vertavo
