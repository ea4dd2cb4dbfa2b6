#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace vertavo::testing {

// A BGR picture (even width) packed as a camera sends YUYV 4:2:2: Y0 U Y1 V per pair of pixels,
// the pair sharing the first pixel's colour, rows packed.
inline std::vector<std::uint8_t> packYuyv(const cv::Mat& bgr) {
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
    std::vector<std::uint8_t> out(bgr.total() * 2);
    std::size_t at = 0;
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x + 1 < bgr.cols; x += 2) {
            const auto a = yuv.at<cv::Vec3b>(y, x);
            const auto b = yuv.at<cv::Vec3b>(y, x + 1);
            out[at++] = a[0];
            out[at++] = a[1];
            out[at++] = b[0];
            out[at++] = a[2];
        }
    }
    return out;
}

}  // namespace vertavo::testing
