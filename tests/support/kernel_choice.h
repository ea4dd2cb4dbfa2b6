#pragma once

#include <gtest/gtest.h>

#include <string>

#include "camera/blaze_face_kernels.h"

namespace vertavo::testing {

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
