#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/capture_frame.h"

namespace vertavo {

// The negotiated picture format of a V4L2 stream.
struct V4l2Format {
    std::uint32_t pixelFormat = 0;  // V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;  // YUYV row stride
};

// One dequeued buffer, seen in place in the driver's mapped memory. Nothing is converted until
// image() is asked for (only for admitted frames); the result is a copy, so the buffer can be
// queued back as soon as the delivery returns.
class V4l2Frame final : public CaptureFrame {
  public:
    V4l2Frame(const V4l2Format& format, const std::uint8_t* data, std::size_t bytesUsed,
              bool damaged = false);

    // 8-bit BGR; empty when the driver flagged the buffer, it is short, or the JPEG is unreadable.
    [[nodiscard]] cv::Mat image() override;

  private:
    V4l2Format format_;
    const std::uint8_t* data_;
    std::size_t bytesUsed_;
    bool damaged_;
    bool converted_ = false;
    cv::Mat image_;
};

}  // namespace vertavo
