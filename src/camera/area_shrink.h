#pragma once

#include <opencv2/core.hpp>

namespace vertavo {

// Shrinks an 8-bit picture to `size` by area averaging, as cv::resize does with INTER_AREA, and
// to the same pixels: each output pixel is the mean of the part of the input it covers, every
// input pixel weighted by how much of it lies there, rounded to the nearest. Over a shrink by a
// factor that is not whole, OpenCV's way is a general one that costs several times the sums; here
// each output pixel's sums stay in registers. Other pictures and sizes (whole factors, an
// enlargement in either direction, other kinds of pixels) go to cv::resize itself.
void shrinkByArea(const cv::Mat& source, cv::Mat& destination, cv::Size size);

}  // namespace vertavo
