#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "camera/capture_frame.h"
#include "camera/jpeg_frame.h"
#include "camera/yuyv_frame.h"

namespace vertavo {

// The negotiated picture format of a V4L2 stream.
struct V4l2Format {
    std::uint32_t pixelFormat = 0;  // V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;  // YUYV row stride
};

// One dequeued buffer, seen in place in the driver's mapped memory. Nothing is converted until
// the frame is asked for pixels (only admitted frames are), and then only what is asked for: a
// YUYV region converts just its rows and columns, a Motion JPEG one decodes as little as the
// JPEG allows. Every result is a copy, so the buffer can be queued back as soon as the delivery
// returns.
class V4l2Frame final : public CaptureFrame {
  public:
    V4l2Frame(const V4l2Format& format, const std::uint8_t* data, std::size_t bytesUsed,
              bool damaged = false);

    // Empty when the driver flagged the buffer, it is short, or the JPEG header is unreadable.
    [[nodiscard]] cv::Size size() override;
    // 8-bit BGR; empty as size() is, or when the JPEG does not decode.
    [[nodiscard]] cv::Mat image() override;
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override;

  private:
    std::optional<cv::Size> size_;
    std::optional<JpegFrame> jpeg_;
    std::optional<YuyvFrame> yuyv_;
    bool converted_ = false;
    cv::Mat image_;
    cv::Mat region_;
};

}  // namespace vertavo
