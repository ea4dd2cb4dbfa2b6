#include "platform/linux/v4l2_frame.h"

#include <linux/videodev2.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vertavo {

V4l2Frame::V4l2Frame(const V4l2Format& format, const std::uint8_t* data, std::size_t bytesUsed,
                     bool damaged)
    : format_(format), data_(data), bytesUsed_(bytesUsed), damaged_(damaged) {}

cv::Mat V4l2Frame::image() {
    if (converted_) {
        return image_;
    }
    converted_ = true;
    if (damaged_ || data_ == nullptr || bytesUsed_ == 0 || format_.width <= 0 ||
        format_.height <= 0) {
        return image_;
    }
    // The buffer is read-only mapped memory; OpenCV only reads through these headers.
    auto* bytes =
        const_cast<std::uint8_t*>(data_);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    try {
        if (format_.pixelFormat == V4L2_PIX_FMT_YUYV) {
            const int stride = format_.bytesPerLine > 0 ? format_.bytesPerLine : format_.width * 2;
            const std::size_t needed =
                static_cast<std::size_t>(stride) * static_cast<std::size_t>(format_.height - 1) +
                static_cast<std::size_t>(format_.width) * 2;
            if (stride < format_.width * 2 || bytesUsed_ < needed) {
                return image_;
            }
            const cv::Mat yuyv(format_.height, format_.width, CV_8UC2, bytes,
                               static_cast<std::size_t>(stride));
            cv::cvtColor(yuyv, image_, cv::COLOR_YUV2BGR_YUYV);
        } else if (format_.pixelFormat == V4L2_PIX_FMT_MJPEG ||
                   format_.pixelFormat == V4L2_PIX_FMT_JPEG) {
            const cv::Mat jpeg(1, static_cast<int>(bytesUsed_), CV_8UC1, bytes);
            image_ = cv::imdecode(jpeg, cv::IMREAD_COLOR);
        }
    } catch (const cv::Exception&) {
        image_.release();  // a damaged picture is a frame without an image
    }
    return image_;
}

}  // namespace vertavo
