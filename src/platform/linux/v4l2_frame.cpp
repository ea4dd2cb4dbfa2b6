/*
 * Turns one dequeued buffer into BGR pixels on demand, along a Motion JPEG path through jpeg_ or a
 * YUYV path through convertYuyv(). Both image() and region() ask size() first, and size() checks a
 * YUYV buffer's length before any pixel is read. A converted whole image is kept, and later
 * regions are then cut from it instead of from the buffer.
 */
#include "platform/linux/v4l2_frame.h"

#include <linux/videodev2.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace vertavo {

V4l2Frame::V4l2Frame(const V4l2Format& format, const std::uint8_t* data, std::size_t bytesUsed,
                     bool damaged)
    : format_(format), data_(data), bytesUsed_(bytesUsed), damaged_(damaged) {
    // A damaged, null or empty buffer gets no decoder; size() then finds neither a JPEG nor a
    // usable YUYV picture and stays empty.
    if (!damaged_ && data_ != nullptr && bytesUsed_ > 0 &&
        (format_.pixelFormat == V4L2_PIX_FMT_MJPEG || format_.pixelFormat == V4L2_PIX_FMT_JPEG)) {
        jpeg_.emplace(data_, bytesUsed_);
    }
}

bool V4l2Frame::isYuyv() const {
    return format_.pixelFormat == V4L2_PIX_FMT_YUYV;
}

cv::Size V4l2Frame::size() {
    if (size_) {
        return *size_;
    }
    // Stored before the checks, so that a failed check is remembered too and is not repeated.
    size_ = cv::Size();
    if (jpeg_) {
        size_ = jpeg_->size();
    } else if (isYuyv() && !damaged_ && data_ != nullptr && format_.width > 0 &&
               format_.height > 0) {
        const int stride = format_.bytesPerLine > 0 ? format_.bytesPerLine : format_.width * 2;
        // The last row needs its pixels but not its padding: 640x480 with a stride of 1344 needs
        // 1344 * 479 + 1280 = 645056 bytes.
        const std::size_t needed =
            static_cast<std::size_t>(stride) * static_cast<std::size_t>(format_.height - 1) +
            static_cast<std::size_t>(format_.width) * 2;
        if (stride >= format_.width * 2 && bytesUsed_ >= needed) {
            size_ = cv::Size(format_.width, format_.height);
        }
    }
    return *size_;
}

cv::Mat V4l2Frame::convertYuyv(const cv::Rect& pixels) const {
    const int stride = format_.bytesPerLine > 0 ? format_.bytesPerLine : format_.width * 2;
    // Pixels come in pairs sharing their colour: convert from an even column.
    const int left = pixels.x & ~1;
    // For x = 3 and width 4, left is 2 and right is 8: three whole pairs are converted for four
    // wanted columns.
    const int right = std::min(format_.width, (pixels.x + pixels.width + 1) & ~1);
    // The buffer is read-only mapped memory; OpenCV only reads through this header.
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
    // Cuts off the extra columns that the rounding to whole pairs added.
    return bgr(cv::Rect(pixels.x - left, 0, pixels.width, pixels.height));
}

cv::Mat V4l2Frame::image() {
    if (converted_) {
        return image_;
    }
    // Set before the work, so a picture that is empty or fails to decode is not tried again.
    converted_ = true;
    if (size().empty()) {
        return image_;
    }
    try {
        image_ = jpeg_ ? jpeg_->image() : convertYuyv(cv::Rect({}, *size_));
    } catch (const cv::Exception&) {
        image_.release();  // a damaged picture is a frame without an image
    }
    return image_;
}

cv::Mat V4l2Frame::region(const cv::Rect& area, int reduction) {
    const cv::Size whole = reducedSize(size(), reduction);
    // The area is in reduced pixels; one that reaches even partly outside the reduced picture is
    // refused, not clipped.
    if (whole.empty() || area.empty() || (area & cv::Rect({}, whole)) != area) {
        return {};
    }
    try {
        if (converted_) {
            // An empty image_ here means image() already failed, so the region is empty without a
            // second attempt.
            region_ = image_.empty() ? cv::Mat() : pictureRegion(image_, area, reduction);
        } else if (jpeg_) {
            region_ = jpeg_->region(area, reduction);
        } else {
            // Only the blocks the area covers are converted, then averaged by the common rule.
            const cv::Rect blocks = cv::Rect(area.x * reduction, area.y * reduction,
                                             area.width * reduction, area.height * reduction) &
                                    cv::Rect({}, *size_);
            // With reduction 4, area (10, 5, 20, 10) covers full-size (40, 20, 80, 40). The
            // converted part starts at its own origin, so the region is taken from (0, 0).
            region_ = pictureRegion(convertYuyv(blocks), cv::Rect({}, area.size()), reduction);
        }
    } catch (const cv::Exception&) {
        region_.release();
    }
    return region_;
}

}  // namespace vertavo
