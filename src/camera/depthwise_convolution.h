#pragma once

#include <string>

#include <opencv2/dnn.hpp>

namespace vertavo {

// Reads an ONNX model into OpenCV DNN with one layer of our own: OpenCV 4.6 runs a depth-wise
// 3x3 convolution over a map narrower than 18 pixels on its general path, a matrix product per
// channel, which costs the BlazeFace models about a third of their time (their 16x16 and 8x8
// stages). Those layers compute the same sums here, directly; every other layer, and every
// depth-wise one over a wider map, is OpenCV's own. Throws cv::Exception as
// cv::dnn::readNetFromONNX does. The net's preferred backend and target are OpenCV's on the CPU.
[[nodiscard]] cv::dnn::Net readNetWithDirectDepthwise(const std::string& onnxFile);

}  // namespace vertavo
