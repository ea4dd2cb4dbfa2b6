#include "platform/linux/v4l2_frame.h"

#include <linux/videodev2.h>

#include <memory>

#include <turbojpeg.h>
#include <opencv2/imgproc.hpp>

namespace vertavo {
namespace {

// Larger than any webcam picture; a header that claims more is damage, not a frame.
constexpr int kMaxJpegSide = 16384;

// Decodes straight to BGR. A codec warning (many webcams end every frame with a stray byte)
// keeps the picture; a fatal error leaves an empty image.
cv::Mat decodeJpeg(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    if (!handle) {
        return {};
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    const auto length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(handle.get(), data, length, &width, &height, &subsampling,
                            &colorspace) != 0 ||
        width <= 0 || height <= 0 || width > kMaxJpegSide || height > kMaxJpegSide) {
        return {};
    }
    cv::Mat image(height, width, CV_8UC3);
    if (tjDecompress2(handle.get(), data, length, image.data, width, static_cast<int>(image.step),
                      height, TJPF_BGR, 0) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING) {
        return {};
    }
    return image;
}

}  // namespace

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
    try {
        if (format_.pixelFormat == V4L2_PIX_FMT_YUYV) {
            // The buffer is read-only mapped memory; OpenCV only reads through this header.
            auto* bytes =
                const_cast<std::uint8_t*>(data_);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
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
            image_ = decodeJpeg(data_, bytesUsed_);
        }
    } catch (const cv::Exception&) {
        image_.release();  // a damaged picture is a frame without an image
    }
    return image_;
}

}  // namespace vertavo
