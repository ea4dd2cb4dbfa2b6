#pragma once

#include <cstddef>

// The sums behind the BlazeFace models' own layers, on plain float planes (NCHW, one channel's
// plane after another). Each computes what OpenCV's layer of the same parameters computes; the
// layers in blaze_face_layers.cpp decide when they apply.
namespace vertavo::kernels {

// The sets of kernels, narrowest first: four floats a vector on any processor; on x86-64 eight
// with AVX2 and fused multiply-adds, sixteen with AVX-512. The kernels take the widest set the
// processor runs unless limited to a narrower one.
enum class KernelSet { baseline, avx2, avx512 };

// Whether this processor (and the system, which saves its registers) runs the set.
[[nodiscard]] bool processorRuns(KernelSet set);

// The set the kernels take now.
[[nodiscard]] KernelSet kernelSet();

// Limits the kernels to `widest` or, where the processor lacks it, the widest set below it that
// it runs. The tests and benchmarks use it to hold each set against OpenCV; the program never
// does.
void limitKernelSet(KernelSet widest);

[[nodiscard]] const char* kernelSetName(KernelSet set);

// One image's 1x1 convolution: output channel o of each pixel is bias[o] plus the sum over input
// channels i of weights[o * inputs + i] times input channel i, then max(0, ·) when `relu`. The
// planes hold `pixels` floats each, `inputStride` and `outputStride` floats apart. The output may
// be the input when both strides are equal: each block of pixels is read whole before any of its
// sums is written.
void pointwiseConvolution(const float* input, std::ptrdiff_t inputStride, int inputs,
                          std::ptrdiff_t pixels, const float* weights, const float* bias,
                          int outputs, bool relu, float* output, std::ptrdiff_t outputStride);

// One image's 5x5 convolution at stride 2 without padding (the map is padded beforehand):
// input planes of `height` x `width`, output planes of `outHeight` x `outWidth`, weights as
// [output][input][5][5]; then max(0, ·) when `relu`.
void strided5x5Convolution(const float* input, std::ptrdiff_t inputStride, int inputs, int height,
                           int width, const float* weights, const float* bias, int outputs,
                           bool relu, float* output, std::ptrdiff_t outputStride, int outHeight,
                           int outWidth);

// One output row of a 5x5 convolution at stride 2 from its taps' rows: taps[i * 25 + ky * 5 + kx]
// points at input i's values under tap (ky, kx) of output columns 0, 1, ... in turn, with floats
// readable up to outWidth rounded up to 32 (the widest tile); weights and the rest as above. The
// executor feeds it rows it splits itself.
void strided5x5Row(const float* const* taps, int inputs, const float* weights, const float* bias,
                   int outputs, bool relu, float* output, std::ptrdiff_t outputStride,
                   int outWidth);

// One channel of a depth-wise 3x3 convolution at stride 1, with one row and one column of zeros
// around the map: input and output planes of `height` x `width` (at least 2), the kernel's nine
// weights row by row.
void depthwise3x3(const float* input, int height, int width, const float* kernel, float bias,
                  float* output);

// Output rows [from, to) of the same over several channels, written from `output` on: input plane
// c at input + c * inputStride, output c's rows at output + c * outputStride, its kernel at
// kernels + 9c; input row from - 1 of channel c read from above + c * width when `above` is given
// (the executor keeps those rows there while it writes over the planes).
struct DepthwiseBand {
    const float* input = nullptr;
    std::ptrdiff_t inputStride = 0;
    const float* above = nullptr;
    int channels = 0;
    int height = 0;
    int width = 0;
    int from = 0;
    int to = 0;
    const float* kernels = nullptr;
    const float* biases = nullptr;
    float* output = nullptr;
    std::ptrdiff_t outputStride = 0;
};
void depthwise3x3Band(const DepthwiseBand& band);

// One channel of a depth-wise 3x3 convolution at stride 2 over a map with `top` rows and `left`
// columns of zeros before it and as many after it as the output's `outHeight` x `outWidth` reach.
void depthwise3x3Stride2(const float* input, int height, int width, int top, int left,
                         const float* kernel, float bias, float* output, int outHeight,
                         int outWidth);

// Output rows [from, to) of the same, written from `output` on.
void depthwise3x3Stride2Rows(const float* input, int height, int width, int top, int left,
                             const float* kernel, float bias, float* output, int from, int to,
                             int outWidth);

// out[i] = a[i] + b[i], then max(0, ·) when `relu`, for `count` floats. `out` may be `a` or `b`.
void sum(const float* a, const float* b, float* out, std::ptrdiff_t count, bool relu);

// out[i] = max(in[i], 0) when `relu`, else in[i], for `count` floats. `out` may be `in`.
void copy(const float* in, float* out, std::ptrdiff_t count, bool relu);

// One output row of a 2x2 max pooling at stride 2: out[x] is the largest of the two input rows'
// columns 2x and 2x + 1.
void pairMaximumRow(const float* row0, const float* row1, float* out, int outWidth);

}  // namespace vertavo::kernels
