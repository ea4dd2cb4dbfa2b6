#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "camera/capture_frame.h"

namespace vertavo {

// A JPEG picture held as its bytes (a camera's Motion JPEG frame, a frame of a Motion JPEG
// video), decoded only as far as a request needs: a region decodes the rows down to its lower
// edge and converts only the columns around it, and a shrunk picture is decoded at that scale
// (the decoder's own scaled transform, which differs a little from averaging the whole
// picture's blocks). A codec warning (many webcams end every frame with a stray byte) keeps
// the picture; a fatal error gives an empty one.
class JpegFrame final : public CaptureFrame {
  public:
    // The bytes are not copied: they must outlive the frame.
    JpegFrame(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] cv::Size size() override;
    [[nodiscard]] cv::Mat image() override;
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override;

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::optional<cv::Size> size_read_;
    // Whole pictures decoded so far, by log2 of the reduction.
    std::array<cv::Mat, 4> whole_;
    std::array<bool, 4> decoded_{};
    cv::Mat region_;
};

// A JPEG frame whose bytes are fetched on first use, so a file's frame is read only when it is
// looked at. Reset for each new frame.
class FetchedJpegFrame final : public CaptureFrame {
  public:
    // Fills the bytes; false (or no bytes) when the frame has none to give.
    using Fetch = std::function<bool(std::vector<std::uint8_t>& bytes)>;
    void reset(Fetch fetch);

    [[nodiscard]] cv::Size size() override;
    [[nodiscard]] cv::Mat image() override;
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override;

  private:
    JpegFrame* load();
    Fetch fetch_;
    bool loaded_ = false;
    std::vector<std::uint8_t> bytes_;
    std::optional<JpegFrame> jpeg_;
};

// Decodes `area` (in the pixels of the picture shrunk `reduction` times; an empty area means
// all of it) of a JPEG to 8-bit BGR; empty on failure. The one JPEG decoder of the program.
[[nodiscard]] cv::Mat decodeJpeg(const std::uint8_t* data, std::size_t size, int reduction = 1,
                                 const cv::Rect& area = {});

// The JPEG's picture size from its header; empty when the header is unreadable.
[[nodiscard]] cv::Size jpegSize(const std::uint8_t* data, std::size_t size);

}  // namespace vertavo
