#pragma once

#include <utility>

#include <opencv2/core/mat.hpp>

namespace vertavo {

// The shrink factors a frame offers, in each direction: a JPEG decodes straight to them.
[[nodiscard]] bool isReduction(int reduction);
// The size of a picture shrunk `reduction` times: each side divided, rounded up (as a JPEG
// decoder scales). A pixel of the shrunk picture covers `reduction` pixels of the whole one in
// each direction, from the top-left corner.
[[nodiscard]] cv::Size reducedSize(cv::Size size, int reduction);

// The largest reduction that keeps `side` pixels at `least` pixels or more once shrunk (1 when
// even the whole side is shorter): how much a detector whose input is `least` pixels wide can
// ask a frame to shrink a part of it that is `side` pixels wide.
[[nodiscard]] int reductionKeeping(int side, int least);

// The part `area` (in the shrunk picture's own pixels) of `picture` shrunk `reduction` times,
// each pixel the average of the block it covers (halved step by step): how any picture in
// memory gives a region. A view when nothing is shrunk; empty when the area is not inside the
// shrunk picture.
[[nodiscard]] cv::Mat pictureRegion(const cv::Mat& picture, const cv::Rect& area, int reduction);

// One delivered camera frame. It converts lazily and only what is asked for: only frames the
// pipeline admits are looked at, and the detector asks for the part it reads at the size it
// needs, so a skipped frame costs no decoding or colour conversion. Valid only during the
// delivery call; the pixels are not kept afterwards.
class CaptureFrame {
  public:
    virtual ~CaptureFrame() = default;

    // The picture's size; empty when the frame holds no usable picture, as far as can be told
    // without converting it (a damaged buffer, an unreadable header or file).
    [[nodiscard]] virtual cv::Size size() = 0;

    // The whole picture as 8-bit BGR or BGRA (the preview and the tools); empty when the frame
    // holds no usable image. Safe to call more than once.
    [[nodiscard]] virtual cv::Mat image() = 0;

    // The part `area` of the picture shrunk `reduction` times (see isReduction and
    // reducedSize), in the shrunk picture's pixels, as 8-bit BGR or BGRA; empty when the area
    // lies outside it or the frame cannot give it. Only the pixels the area needs are converted
    // where the format allows. Valid until the next call on the frame.
    [[nodiscard]] virtual cv::Mat region(const cv::Rect& area, int reduction) = 0;
};

// A picture already in memory as a frame: tools, tests and the detectors' picture path.
class PictureFrame final : public CaptureFrame {
  public:
    explicit PictureFrame(cv::Mat picture) : picture_(std::move(picture)) {}
    [[nodiscard]] cv::Size size() override { return picture_.size(); }
    [[nodiscard]] cv::Mat image() override { return picture_; }
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override {
        return pictureRegion(picture_, area, reduction);
    }

  private:
    cv::Mat picture_;
};

// Receives frames; called on the camera queue given with the output.
class CaptureFrameSink {
  public:
    virtual ~CaptureFrameSink() = default;
    virtual void captureOutput(CaptureFrame& frame) = 0;
};

}  // namespace vertavo
