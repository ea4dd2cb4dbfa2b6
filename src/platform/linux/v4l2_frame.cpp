#include "platform/linux/v4l2_frame.h"

#include <linux/videodev2.h>

#include <opencv2/imgproc.hpp>

namespace vertavo {

V4l2Frame::V4l2Frame(const V4l2Format& format, const std::uint8_t* data, std::size_t bytesUsed,
                     bool damaged) {
    if (damaged || data == nullptr || bytesUsed == 0) {
        return;
    }
    if (format.pixelFormat == V4L2_PIX_FMT_MJPEG || format.pixelFormat == V4L2_PIX_FMT_JPEG) {
        jpeg_.emplace(data, bytesUsed);
    } else if (format.pixelFormat == V4L2_PIX_FMT_YUYV) {
        yuyv_.emplace(YuyvLayout{format.width, format.height, format.bytesPerLine}, data,
                      bytesUsed);
    }
}

cv::Size V4l2Frame::size() {
    if (!size_) {
        size_ = jpeg_ ? jpeg_->size() : yuyv_ ? yuyv_->size() : cv::Size();
    }
    return *size_;
}

cv::Mat V4l2Frame::image() {
    if (converted_) {
        return image_;
    }
    converted_ = true;
    if (size().empty()) {
        return image_;
    }
    try {
        image_ = jpeg_ ? jpeg_->image() : yuyv_->image();
    } catch (const cv::Exception&) {
        image_.release();  // a damaged picture is a frame without an image
    }
    return image_;
}

cv::Mat V4l2Frame::region(const cv::Rect& area, int reduction) {
    const cv::Size whole = reducedSize(size(), reduction);
    if (whole.empty() || area.empty() || (area & cv::Rect({}, whole)) != area) {
        return {};
    }
    try {
        if (converted_) {
            region_ = image_.empty() ? cv::Mat() : pictureRegion(image_, area, reduction);
        } else if (jpeg_) {
            region_ = jpeg_->region(area, reduction);
        } else {
            region_ = yuyv_->region(area, reduction);
        }
    } catch (const cv::Exception&) {
        region_.release();
    }
    return region_;
}

}  // namespace vertavo
