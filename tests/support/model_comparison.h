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

// Runs each test with each set of kernels; a set the processor lacks skips, saying so.
class WithEachKernelChoice : public ::testing::TestWithParam<kernels::KernelSet> {
  protected:
    void SetUp() override {
        if (!kernels::processorRuns(GetParam())) {
            GTEST_SKIP() << "this processor does not run the " << kernels::kernelSetName(GetParam())
                         << " kernels";
        }
        kernels::limitKernelSet(GetParam());
        ASSERT_EQ(kernels::kernelSet(), GetParam());
    }
    void TearDown() override { kernels::limitKernelSet(kernels::KernelSet::avx512); }
};

inline const auto kEachKernelSet = ::testing::Values(
    kernels::KernelSet::baseline, kernels::KernelSet::avx2, kernels::KernelSet::avx512);

inline std::string kernelChoiceName(const ::testing::TestParamInfo<kernels::KernelSet>& info) {
    switch (info.param) {
        case kernels::KernelSet::avx512:
            return "Avx512";
        case kernels::KernelSet::avx2:
            return "Avx2";
        case kernels::KernelSet::baseline:
            break;
    }
    return "Baseline";
}

}  // namespace vertavo::testing
