#pragma once

#include <opencv2/core/mat.hpp>

namespace vertavo {

// One delivered camera frame. It converts lazily: only frames the pipeline admits call image(),
// so a skipped frame costs no decoding or colour conversion. Valid only during the delivery
// call; the pixels are not kept afterwards.
class CaptureFrame {
  public:
    virtual ~CaptureFrame() = default;

    // The picture as 8-bit BGR or BGRA (the detector takes both); empty when the frame holds no
    // usable image (a damaged buffer, an undecodable file). Safe to call more than once.
    [[nodiscard]] virtual cv::Mat image() = 0;
};

// Receives frames; called on the camera queue given with the output.
class CaptureFrameSink {
  public:
    virtual ~CaptureFrameSink() = default;
    virtual void captureOutput(CaptureFrame& frame) = 0;
};

}  // namespace vertavo
