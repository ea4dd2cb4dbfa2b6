#pragma once

#include <functional>
#include <string>

#include <opencv2/dnn.hpp>

namespace vertavo {

// Reads an ONNX model into OpenCV DNN with layers of our own where OpenCV 4.6 spends far more
// than the sums need on the BlazeFace models' shapes: the 1x1 convolutions, the first 5x5 one
// at stride 2, the depth-wise 3x3 ones (at stride 1, and any over maps narrower than 18 pixels),
// the residual sum with the ReLU that follows it, 2x2 max pooling and zero padding. Each
// computes what OpenCV's layer of the same parameters computes, and leaves any shape or
// parameter it does not handle to that layer. Throws cv::Exception as cv::dnn::readNetFromONNX
// does. The net's preferred backend and target are OpenCV's on the CPU.
[[nodiscard]] cv::dnn::Net readNetWithOwnLayers(const std::string& onnxFile);

// The same for the net `make` returns, however it builds it: our layers stand in for OpenCV's
// while `make` runs and while every layer of its net is made.
[[nodiscard]] cv::dnn::Net makeNetWithOwnLayers(const std::function<cv::dnn::Net()>& make);

}  // namespace vertavo
