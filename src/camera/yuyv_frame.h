#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "camera/capture_frame.h"

namespace vertavo {

// How a YUYV (4:2:2) picture lies in memory: two pixels in four bytes (Y0 U Y1 V), rows
// `bytesPerLine` bytes apart (0: packed, two bytes a pixel).
struct YuyvLayout {
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};

// A YUYV picture in memory as a frame, as a webcam's uncompressed buffers and uncompressed
// videos hold them: nothing is converted until asked, and then only what is asked for. A region
// converts just its rows and columns (from the even column before it: two pixels share their
// colour), shrunk by the common rule; once the whole picture was converted, regions come from
// it. The bytes are not copied: they must outlive the frame.
class YuyvFrame final : public CaptureFrame {
  public:
    YuyvFrame(const YuyvLayout& layout, const std::uint8_t* data, std::size_t size);

    // Empty when the bytes do not hold the whole picture the layout states.
    [[nodiscard]] cv::Size size() override;
    // 8-bit BGR; empty as size() is.
    [[nodiscard]] cv::Mat image() override;
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override;

  private:
    // The rows and columns `pixels` (full-size, inside the picture) in BGR.
    [[nodiscard]] cv::Mat convert(const cv::Rect& pixels) const;

    YuyvLayout layout_;
    const std::uint8_t* data_;
    std::size_t bytes_;
    std::optional<cv::Size> size_;
    bool converted_ = false;
    cv::Mat image_;
    cv::Mat region_;
};

}  // namespace vertavo
