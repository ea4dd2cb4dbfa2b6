#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>

#include "camera/blaze_face_kernels.h"
#include "support/face_sequence.h"

// What the tests that hold our model code against OpenCV's share.
namespace vertavo::testing {

// Outputs agree when they differ by at most this much of their largest magnitude (or of 1).
inline constexpr double kModelTolerance = 2e-5;

inline double relativeDifference(const cv::Mat& ours, const cv::Mat& opencv) {
    const double scale = std::max(1.0, cv::norm(opencv, cv::NORM_INF));
    return cv::norm(ours, opencv, cv::NORM_INF) / scale;
}

// A test photo squeezed to the square, RGB, 8-bit: what the detector hands the net.
inline cv::Mat photoPicture(const std::string& photo, int side) {
    const cv::Mat bgr = cv::imread((testPhotosDirectory() / photo).string());
    if (bgr.empty()) {
        throw std::runtime_error("missing test photo " + photo);
    }
    cv::Mat rgb;
    cv::resize(bgr, rgb, {side, side}, 0, 0, cv::INTER_AREA);
    cv::cvtColor(rgb, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// Runs each test with the AVX2 kernels where the processor has them, and with the baseline
// kernels that every other processor runs (the parameter: whether AVX2 is allowed).
class WithEachKernelChoice : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { kernels::allowAvx2(GetParam()); }
    void TearDown() override { kernels::allowAvx2(true); }
};

inline std::string kernelChoiceName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Avx2" : "Baseline";
}

}  // namespace vertavo::testing
