/*
 * Turns the YUYV bytes the caller keeps alive into BGR pictures on demand. The size check comes
 * first and its answer is kept; both the whole picture and regions depend on it, because the
 * conversion itself checks no bounds. A region is converted from its own bytes until the whole
 * picture has been asked for, and is cut from that picture afterwards.
 */
#include "camera/yuyv_frame.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace vertavo {

YuyvFrame::YuyvFrame(const YuyvLayout& layout, const std::uint8_t* data, std::size_t size)
    : layout_(layout), data_(data), bytes_(size) {
    if (layout_.bytesPerLine == 0) {
        layout_.bytesPerLine = layout_.width * 2;
    }
}

cv::Size YuyvFrame::size() {
    if (size_) {
        return *size_;
    }
    // Stored before the checks, so a refused layout is remembered as empty too.
    size_ = cv::Size();
    const YuyvLayout& l = layout_;
    if (data_ == nullptr || l.width <= 0 || l.height <= 0 || l.bytesPerLine < l.width * 2) {
        return *size_;
    }
    // The last row needs no padding: 640x480 with 1300 bytes a line needs 1300 * 479 + 1280 =
    // 623980 bytes.
    const std::size_t needed =
        static_cast<std::size_t>(l.bytesPerLine) * static_cast<std::size_t>(l.height - 1) +
        static_cast<std::size_t>(l.width) * 2;
    if (bytes_ >= needed) {
        size_ = cv::Size(l.width, l.height);
    }
    return *size_;
}

cv::Mat YuyvFrame::convert(const cv::Rect& pixels) const {
    const int stride = layout_.bytesPerLine;
    // Pixels come in pairs sharing their colour: convert from an even column.
    const int left = pixels.x & ~1;
    // Columns 3 to 6 (x 3, width 4) widen to 2 to 7; the extra ones are cut off below.
    const int right = std::min(layout_.width, (pixels.x + pixels.width + 1) & ~1);
    // The bytes may be read-only mapped memory; OpenCV only reads through this header.
    auto* bytes = const_cast<std::uint8_t*>(  // NOLINT(cppcoreguidelines-pro-type-const-cast)
        data_ + static_cast<std::size_t>(pixels.y) * static_cast<std::size_t>(stride) +
        static_cast<std::size_t>(left) * 2);
    const cv::Mat yuyv(pixels.height, right - left, CV_8UC2, bytes,
                       static_cast<std::size_t>(stride));
    cv::Mat bgr;
    cv::cvtColor(yuyv, bgr, cv::COLOR_YUV2BGR_YUYV);
    if (left == pixels.x && bgr.cols == pixels.width) {
        return bgr;
    }
    return bgr(cv::Rect(pixels.x - left, 0, pixels.width, pixels.height));
}

cv::Mat YuyvFrame::image() {
    if (converted_) {
        return image_;
    }
    // Set even when the picture turns out empty, hence the check in region().
    converted_ = true;
    if (!size().empty()) {
        image_ = convert(cv::Rect({}, *size_));
    }
    return image_;
}

cv::Mat YuyvFrame::region(const cv::Rect& area, int reduction) {
    const cv::Size whole = reducedSize(size(), reduction);
    // The area counts in reduced pixels; one reaching outside is refused, not clipped.
    if (whole.empty() || area.empty() || (area & cv::Rect({}, whole)) != area) {
        return {};
    }
    if (converted_) {
        region_ = image_.empty() ? cv::Mat() : pictureRegion(image_, area, reduction);
        return region_;
    }
    // Only the blocks the area covers are converted, then averaged by the common rule.
    const cv::Rect blocks = cv::Rect(area.x * reduction, area.y * reduction, area.width * reduction,
                                     area.height * reduction) &
                            cv::Rect({}, *size_);
    // The converted piece begins at the area's corner, so the area is now taken from the origin.
    region_ = pictureRegion(convert(blocks), cv::Rect({}, area.size()), reduction);
    return region_;
}

}  // namespace vertavo
