#include "camera/blaze_face_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// The convolutions hold their partial sums in registers, a few output channels times a few
// pixels at a time, written with the compilers' vector types so that GCC at -O2 keeps them there
// as Clang does. Baseline x86-64 and arm64 get four floats a vector; on x86-64 the convolutions
// also come compiled for AVX2 with fused multiply-adds (eight floats a vector), chosen at run
// time. Every sum is formed in the same order on each path; fused multiply-adds (this file is
// built to contract a * b + c where the target has them, as OpenCV's own kernels do) round once
// where the others round twice.
#if defined(__x86_64__)
#define VERTAVO_AVX2_KERNELS 1
#endif

namespace vertavo::kernels {
namespace {

using Floats4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));
#if VERTAVO_AVX2_KERNELS
using Floats8 = float __attribute__((vector_size(32)));
#endif

// Pixels a 1x1 convolution packs at a time.
constexpr int kBlock = 64;

// Working memory for the sums, one per thread (a net runs on one thread at a time): the packed
// pixels or split rows, and where each input's row starts.
struct Scratch {
    std::vector<float> floats;
    std::vector<const float*> rows;
};

Scratch& threadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// A row of zeros, for the rows above and below a map.
const float* zeroRow(int width) {
    thread_local std::vector<float> zeros;
    if (zeros.size() < static_cast<std::size_t>(width)) {
        zeros.assign(static_cast<std::size_t>(width), 0.0F);
    }
    return zeros.data();
}

// The vector helpers take four-float vectors only, the width every target passes in a register;
// the templated kernels below spell their loads and stores out so that they build for any width.
inline Floats4 load4(const float* p) {
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Floats4 v) {
    std::memcpy(p, &v, sizeof v);
}

inline Floats4 maximum4(Floats4 a, Floats4 b) {
    const Mask4 aLarger = a > b;
    return (Floats4)((aLarger & (Mask4)a) | (~aLarger & (Mask4)b));
}

// Some output channels of a few pixels: `Outputs` channels times `Vectors` vectors of pixels,
// from input i's row rows[i] at `at`. `count` of the pixels are real; the rest are not stored.
template <typename Vector, int Outputs, int Vectors>
[[gnu::always_inline]] inline void tile(const float* const* rows, std::ptrdiff_t at, int inputs,
                                        const float* weights, const float* bias, bool relu,
                                        float* output, std::ptrdiff_t outputStride, int count) {
    constexpr std::ptrdiff_t lanes = sizeof(Vector) / sizeof(float);
    using Mask = decltype(Vector{} > Vector{});
    Vector acc[Outputs][Vectors];
#pragma GCC unroll 8
    for (int o = 0; o < Outputs; ++o) {
#pragma GCC unroll 4
        for (int v = 0; v < Vectors; ++v) {
            acc[o][v] = Vector{} + bias[o];
        }
    }
    for (int i = 0; i < inputs; ++i) {
        const float* row = rows[i] + at;
        Vector x[Vectors];
#pragma GCC unroll 4
        for (int v = 0; v < Vectors; ++v) {
            std::memcpy(&x[v], row + v * lanes, sizeof(Vector));
        }
#pragma GCC unroll 8
        for (int o = 0; o < Outputs; ++o) {
            const float w = weights[static_cast<std::ptrdiff_t>(o) * inputs + i];
#pragma GCC unroll 4
            for (int v = 0; v < Vectors; ++v) {
                acc[o][v] += w * x[v];
            }
        }
    }
#pragma GCC unroll 8
    for (int o = 0; o < Outputs; ++o) {
        if (relu) {
#pragma GCC unroll 4
            for (int v = 0; v < Vectors; ++v) {
                acc[o][v] = (Vector)((Mask)acc[o][v] & (acc[o][v] > Vector{}));
            }
        }
        if (count == Vectors * lanes) {
            std::memcpy(output + o * outputStride, &acc[o][0], sizeof acc[o]);
        } else {
            std::memcpy(output + o * outputStride, &acc[o][0],
                        static_cast<std::size_t>(count) * sizeof(float));
        }
    }
}

// All output channels of `count` pixels, from input i's row rows[i]: the same product of weights
// [output][input] and inputs for both convolutions.
template <typename Vector, int Outputs, int Vectors>
[[gnu::always_inline]] inline void product(const float* const* rows, int inputs,
                                           const float* weights, const float* bias, int outputs,
                                           bool relu, float* output, std::ptrdiff_t outputStride,
                                           int count) {
    constexpr int width = Vectors * static_cast<int>(sizeof(Vector) / sizeof(float));
    int o = 0;
    for (; o + Outputs <= outputs; o += Outputs) {
        for (int t = 0; t < count; t += width) {
            tile<Vector, Outputs, Vectors>(
                rows, t, inputs, weights + static_cast<std::ptrdiff_t>(o) * inputs, bias + o, relu,
                output + o * outputStride + t, outputStride, std::min(width, count - t));
        }
    }
    for (; o < outputs; ++o) {
        for (int t = 0; t < count; t += width) {
            tile<Vector, 1, Vectors>(
                rows, t, inputs, weights + static_cast<std::ptrdiff_t>(o) * inputs, bias + o, relu,
                output + o * outputStride + t, outputStride, std::min(width, count - t));
        }
    }
}

// The 1x1 convolution packs the block's pixels into one contiguous row per input channel: the
// channel planes of a 128x128 map lie 64 KiB apart, so the same pixels of 24 channels would
// share one set of a level-1 cache's lines and evict one another.
template <typename Vector, int Outputs, int Vectors>
[[gnu::always_inline]] inline void pointwiseAll(const float* input, std::ptrdiff_t inputStride,
                                                int inputs, std::ptrdiff_t pixels,
                                                const float* weights, const float* bias,
                                                int outputs, bool relu, float* output,
                                                std::ptrdiff_t outputStride, Scratch& scratch) {
    float* packed = scratch.floats.data();
    for (std::ptrdiff_t p0 = 0; p0 < pixels; p0 += kBlock) {
        const int n = static_cast<int>(std::min<std::ptrdiff_t>(kBlock, pixels - p0));
        for (int i = 0; i < inputs; ++i) {
            float* row = packed + static_cast<std::ptrdiff_t>(i) * kBlock;
            const float* source = input + i * inputStride + p0;
            if (n == kBlock) {
                std::memcpy(row, source, kBlock * sizeof(float));
            } else {
                std::memcpy(row, source, static_cast<std::size_t>(n) * sizeof(float));
                std::fill(row + n, row + kBlock, 0.0F);
            }
        }
        product<Vector, Outputs, Vectors>(scratch.rows.data(), inputs, weights, bias, outputs, relu,
                                          output + p0, outputStride, n);
    }
}

// The 5x5 stride-2 convolution reads each input row split into its even and its odd columns,
// so that every tap reads consecutive floats: column 2x + k is even[x + k / 2] for even k and
// odd[x + k / 2] for odd k. Each output row is then a product over the 25 taps of each input.
template <typename Vector, int Outputs, int Vectors>
[[gnu::always_inline]] inline void strided5x5All(std::ptrdiff_t splitRow, int inputs, int height,
                                                 const float* weights, const float* bias,
                                                 int outputs, bool relu, float* output,
                                                 std::ptrdiff_t outputStride, int outHeight,
                                                 int outWidth, Scratch& scratch) {
    const float* split = scratch.floats.data();
    const float** rows = scratch.rows.data();
    for (std::ptrdiff_t y = 0; y < outHeight; ++y) {
        const float** tap = rows;
        for (std::ptrdiff_t i = 0; i < inputs; ++i) {
            for (std::ptrdiff_t ky = 0; ky < 5; ++ky) {
                const float* even = split + ((i * height + 2 * y + ky) * 2) * splitRow;
                for (int kx = 0; kx < 5; ++kx) {
                    *tap++ = even + ((kx & 1) != 0 ? splitRow : 0) + kx / 2;
                }
            }
        }
        product<Vector, Outputs, Vectors>(rows, inputs * 25, weights, bias, outputs, relu,
                                          output + y * outWidth, outputStride, outWidth);
    }
}

// Columns [from, to) of one output row of a depth-wise 3x3 convolution, at least a vector's
// worth, from the input rows above, at and below it: the bias plus the nine taps, row by row and
// left to right, a vector at a time, the last vector overlapping the one before it where the
// columns do not divide into vectors.
template <typename Vector>
[[gnu::always_inline]] inline void depthwiseRow(const float* const* rows, const Vector* weights,
                                                float bias, float* out, int from, int to) {
    constexpr int lanes = sizeof(Vector) / sizeof(float);
    for (int x = from;; x += lanes) {
        x = std::min(x, to - lanes);
        Vector acc = Vector{} + bias;
#pragma GCC unroll 3
        for (int ky = 0; ky < 3; ++ky) {
#pragma GCC unroll 3
            for (int kx = 0; kx < 3; ++kx) {
                Vector v;
                std::memcpy(&v, rows[ky] + x - 1 + kx, sizeof v);
                acc += weights[ky * 3 + kx] * v;
            }
        }
        std::memcpy(out + x, &acc, sizeof acc);
        if (x + lanes >= to) {
            return;
        }
    }
}

// Rows [from, to) of a depth-wise 3x3 convolution's plane at stride 1 inside one row and column
// of zeros, row from - 1 read from `above` when given, the rows beyond the map from `zeros` and
// the columns beyond it left out; output row `from` first. Rows too short for a vector take four
// floats at a time, or one.
template <typename Vector>
[[gnu::always_inline]] inline void depthwisePlane(const float* input, const float* above,
                                                  int height, int width, int from, int to,
                                                  const float* kernel, float bias, float* output,
                                                  const float* zeros) {
    constexpr int lanes = sizeof(Vector) / sizeof(float);
    // The weights in registers: the compiler cannot tell the output from the kernel apart.
    Vector weights[9];
    Floats4 weights4[9];
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        weights[k] = Vector{} + kernel[k];
        weights4[k] = Floats4{} + kernel[k];
    }
    for (int y = from; y < to; ++y) {
        const float* up = y == 0 ? zeros
                          : y == from && above != nullptr
                              ? above
                              : input + static_cast<std::ptrdiff_t>(y - 1) * width;
        const float* rows[3] = {
            up, input + static_cast<std::ptrdiff_t>(y) * width,
            y + 1 < height ? input + static_cast<std::ptrdiff_t>(y + 1) * width : zeros};
        float* out = output + static_cast<std::ptrdiff_t>(y - from) * width;
        float first = bias;
        float last = bias;
        for (std::ptrdiff_t ky = 0; ky < 3; ++ky) {
            const float* k = kernel + ky * 3;
            first += rows[ky][0] * k[1];
            first += rows[ky][1] * k[2];
            last += rows[ky][width - 2] * k[0];
            last += rows[ky][width - 1] * k[1];
        }
        out[0] = first;
        if (width - 2 >= lanes) {
            depthwiseRow<Vector>(rows, weights, bias, out, 1, width - 1);
        } else if (width - 2 >= 4) {
            depthwiseRow<Floats4>(rows, weights4, bias, out, 1, width - 1);
        } else {
            for (int x = 1; x < width - 1; ++x) {
                float acc = bias;
                for (int ky = 0; ky < 3; ++ky) {
                    for (int kx = 0; kx < 3; ++kx) {
                        acc += kernel[ky * 3 + kx] * rows[ky][x - 1 + kx];
                    }
                }
                out[x] = acc;
            }
        }
        out[width - 1] = last;
    }
}

// out[i] = a[i] + b[i], then max(0, ·) when `relu`, a vector at a time; each vector is read whole
// before it is written, so `out` may be `a` or `b`.
template <typename Vector>
[[gnu::always_inline]] inline void sumAll(const float* a, const float* b, float* out,
                                          std::ptrdiff_t count, bool relu) {
    constexpr std::ptrdiff_t lanes = sizeof(Vector) / sizeof(float);
    using Mask = decltype(Vector{} > Vector{});
    std::ptrdiff_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        Vector x;
        Vector y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        Vector s = x + y;
        if (relu) {
            s = (Vector)((Mask)s & (s > Vector{}));
        }
        std::memcpy(out + i, &s, sizeof s);
    }
    for (; i < count; ++i) {
        out[i] = relu ? std::max(a[i] + b[i], 0.0F) : a[i] + b[i];
    }
}

// Four output channels by two vectors of pixels: eight sums in registers, with room for the
// inputs, on every target.
void pointwiseBaseline(const float* input, std::ptrdiff_t inputStride, int inputs,
                       std::ptrdiff_t pixels, const float* weights, const float* bias, int outputs,
                       bool relu, float* output, std::ptrdiff_t outputStride, Scratch& scratch) {
    pointwiseAll<Floats4, 4, 2>(input, inputStride, inputs, pixels, weights, bias, outputs, relu,
                                output, outputStride, scratch);
}

void strided5x5Baseline(std::ptrdiff_t splitRow, int inputs, int height, const float* weights,
                        const float* bias, int outputs, bool relu, float* output,
                        std::ptrdiff_t outputStride, int outHeight, int outWidth,
                        Scratch& scratch) {
    strided5x5All<Floats4, 4, 2>(splitRow, inputs, height, weights, bias, outputs, relu, output,
                                 outputStride, outHeight, outWidth, scratch);
}

// The same band of rows over several channels.
template <typename Vector>
[[gnu::always_inline]] inline void depthwiseChannels(const DepthwiseBand& b, const float* zeros) {
    for (int c = 0; c < b.channels; ++c) {
        const float* above =
            b.above != nullptr ? b.above + static_cast<std::ptrdiff_t>(c) * b.width : nullptr;
        depthwisePlane<Vector>(b.input + c * b.inputStride, above, b.height, b.width, b.from, b.to,
                               b.kernels + static_cast<std::ptrdiff_t>(c) * 9, b.biases[c],
                               b.output + c * b.outputStride, zeros);
    }
}

void depthwiseBaseline(const DepthwiseBand& band, const float* zeros) {
    depthwiseChannels<Floats4>(band, zeros);
}

#if VERTAVO_AVX2_KERNELS
[[gnu::target("avx2,fma")]] void pointwiseAvx2(const float* input, std::ptrdiff_t inputStride,
                                               int inputs, std::ptrdiff_t pixels,
                                               const float* weights, const float* bias, int outputs,
                                               bool relu, float* output,
                                               std::ptrdiff_t outputStride, Scratch& scratch) {
    pointwiseAll<Floats8, 4, 2>(input, inputStride, inputs, pixels, weights, bias, outputs, relu,
                                output, outputStride, scratch);
}

[[gnu::target("avx2,fma")]] void strided5x5Avx2(std::ptrdiff_t splitRow, int inputs, int height,
                                                const float* weights, const float* bias,
                                                int outputs, bool relu, float* output,
                                                std::ptrdiff_t outputStride, int outHeight,
                                                int outWidth, Scratch& scratch) {
    strided5x5All<Floats8, 4, 2>(splitRow, inputs, height, weights, bias, outputs, relu, output,
                                 outputStride, outHeight, outWidth, scratch);
}

[[gnu::target("avx2,fma")]] void strided5x5RowAvx2(const float* const* taps, int inputs,
                                                   const float* weights, const float* bias,
                                                   int outputs, bool relu, float* output,
                                                   std::ptrdiff_t outputStride, int outWidth) {
    product<Floats8, 4, 2>(taps, inputs * 25, weights, bias, outputs, relu, output, outputStride,
                           outWidth);
}

[[gnu::target("avx2,fma")]] void depthwiseAvx2(const DepthwiseBand& band, const float* zeros) {
    depthwiseChannels<Floats8>(band, zeros);
}

[[gnu::target("avx2,fma")]] void sumAvx2(const float* a, const float* b, float* out,
                                         std::ptrdiff_t count, bool relu) {
    sumAll<Floats8>(a, b, out, count, relu);
}

std::atomic<bool> avx2Allowed{true};

bool haveAvx2AndFma() {
    static const bool have =
        __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    return have && avx2Allowed.load(std::memory_order_relaxed);
}
#endif

}  // namespace

void allowAvx2(bool allowed) {
#if VERTAVO_AVX2_KERNELS
    avx2Allowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

void pointwiseConvolution(const float* input, std::ptrdiff_t inputStride, int inputs,
                          std::ptrdiff_t pixels, const float* weights, const float* bias,
                          int outputs, bool relu, float* output, std::ptrdiff_t outputStride) {
    Scratch& scratch = threadScratch();
    scratch.floats.resize(static_cast<std::size_t>(inputs) * kBlock);
    scratch.rows.resize(static_cast<std::size_t>(inputs));
    for (int i = 0; i < inputs; ++i) {
        scratch.rows[i] = scratch.floats.data() + static_cast<std::ptrdiff_t>(i) * kBlock;
    }
#if VERTAVO_AVX2_KERNELS
    if (haveAvx2AndFma()) {
        pointwiseAvx2(input, inputStride, inputs, pixels, weights, bias, outputs, relu, output,
                      outputStride, scratch);
        return;
    }
#endif
    pointwiseBaseline(input, inputStride, inputs, pixels, weights, bias, outputs, relu, output,
                      outputStride, scratch);
}

void strided5x5Convolution(const float* input, std::ptrdiff_t inputStride, int inputs, int height,
                           int width, const float* weights, const float* bias, int outputs,
                           bool relu, float* output, std::ptrdiff_t outputStride, int outHeight,
                           int outWidth) {
    Scratch& scratch = threadScratch();
    // Each split row holds what the widest tile reads: outWidth rounded up to 16, plus the two
    // columns the taps reach beyond it, zeros past the row's end.
    const int tileWidth = 16;
    const std::ptrdiff_t splitRow = (outWidth + tileWidth - 1) / tileWidth * tileWidth + 2;
    scratch.floats.resize(static_cast<std::size_t>(inputs) * height * 2 * splitRow);
    scratch.rows.resize(static_cast<std::size_t>(inputs) * 25);
    for (int i = 0; i < inputs; ++i) {
        for (int y = 0; y < height; ++y) {
            const float* row = input + i * inputStride + static_cast<std::ptrdiff_t>(y) * width;
            float* even = scratch.floats.data() +
                          (static_cast<std::ptrdiff_t>(i) * height + y) * 2 * splitRow;
            float* odd = even + splitRow;
            // Columns beyond 2 * outWidth + 2 are never read.
            const int evens = std::min<int>((width + 1) / 2, static_cast<int>(splitRow));
            const int odds = std::min<int>(width / 2, static_cast<int>(splitRow));
            for (std::ptrdiff_t x = 0; x < evens; ++x) {
                even[x] = row[2 * x];
            }
            for (std::ptrdiff_t x = 0; x < odds; ++x) {
                odd[x] = row[2 * x + 1];
            }
            std::fill(even + evens, even + splitRow, 0.0F);
            std::fill(odd + odds, odd + splitRow, 0.0F);
        }
    }
#if VERTAVO_AVX2_KERNELS
    if (haveAvx2AndFma()) {
        strided5x5Avx2(splitRow, inputs, height, weights, bias, outputs, relu, output, outputStride,
                       outHeight, outWidth, scratch);
        return;
    }
#endif
    strided5x5Baseline(splitRow, inputs, height, weights, bias, outputs, relu, output, outputStride,
                       outHeight, outWidth, scratch);
}

void strided5x5Row(const float* const* taps, int inputs, const float* weights, const float* bias,
                   int outputs, bool relu, float* output, std::ptrdiff_t outputStride,
                   int outWidth) {
#if VERTAVO_AVX2_KERNELS
    if (haveAvx2AndFma()) {
        strided5x5RowAvx2(taps, inputs, weights, bias, outputs, relu, output, outputStride,
                          outWidth);
        return;
    }
#endif
    product<Floats4, 4, 2>(taps, inputs * 25, weights, bias, outputs, relu, output, outputStride,
                           outWidth);
}

void depthwise3x3(const float* input, int height, int width, const float* kernel, float bias,
                  float* output) {
    DepthwiseBand band;
    band.input = input;
    band.channels = 1;
    band.height = height;
    band.width = width;
    band.to = height;
    band.kernels = kernel;
    band.biases = &bias;
    band.output = output;
    depthwise3x3Band(band);
}

void depthwise3x3Band(const DepthwiseBand& band) {
    const float* zeros = zeroRow(band.width);
#if VERTAVO_AVX2_KERNELS
    if (haveAvx2AndFma()) {
        depthwiseAvx2(band, zeros);
        return;
    }
#endif
    depthwiseBaseline(band, zeros);
}

void sum(const float* a, const float* b, float* out, std::ptrdiff_t count, bool relu) {
#if VERTAVO_AVX2_KERNELS
    if (haveAvx2AndFma()) {
        sumAvx2(a, b, out, count, relu);
        return;
    }
#endif
    sumAll<Floats4>(a, b, out, count, relu);
}

void depthwise3x3Stride2(const float* input, int height, int width, int top, int left,
                         const float* kernel, float bias, float* output, int outHeight,
                         int outWidth) {
    depthwise3x3Stride2Rows(input, height, width, top, left, kernel, bias, output, 0, outHeight,
                            outWidth);
}

void depthwise3x3Stride2Rows(const float* input, int height, int width, int top, int left,
                             const float* kernel, float bias, float* output, int from, int to,
                             int outWidth) {
    // Output column x takes input columns 2x - left + kx. Inside the map four outputs come from
    // two vectors of inputs split into their even and odd columns; the columns near the edges,
    // where a tap falls in the padding, are summed one at a time. Each sum is formed in the same
    // order either way.
    const int first = (left + 1) / 2;  // the first column whose taps are all inside
    // The columns after it whose taps, and the vectors read for them, stay inside the row.
    int last = first;
    while (last + 4 <= outWidth && 2 * (last + 3) - left + 2 < width &&
           2 * last - left + 8 <= width) {
        last += 4;
    }
    for (int oy = from; oy < to; ++oy) {
        float* out = output + static_cast<std::ptrdiff_t>(oy - from) * outWidth;
        std::fill(out, out + outWidth, bias);
        for (int ky = 0; ky < 3; ++ky) {
            const int iy = 2 * oy - top + ky;
            if (iy < 0 || iy >= height) {
                continue;  // in the zero padding
            }
            const float* row = input + static_cast<std::ptrdiff_t>(iy) * width;
            const float* k = kernel + static_cast<std::ptrdiff_t>(ky) * 3;
            auto at = [&](int column) {
                return column >= 0 && column < width ? row[column] : 0.0F;
            };
            for (int x = 0; x < outWidth; ++x) {
                if (x == first) {
                    const Floats4 k0 = Floats4{} + k[0];
                    const Floats4 k1 = Floats4{} + k[1];
                    const Floats4 k2 = Floats4{} + k[2];
                    for (; x < last; x += 4) {
                        const float* p = row + (static_cast<std::ptrdiff_t>(2) * x - left);
                        const Floats4 low = load4(p);
                        const Floats4 high = load4(p + 4);
                        const Floats4 even = __builtin_shufflevector(low, high, 0, 2, 4, 6);
                        const Floats4 odd = __builtin_shufflevector(low, high, 1, 3, 5, 7);
                        const Floats4 next =
                            __builtin_shufflevector(even, Floats4{} + p[8], 1, 2, 3, 4);
                        Floats4 acc = load4(out + x);
                        acc += even * k0;
                        acc += odd * k1;
                        acc += next * k2;
                        store4(out + x, acc);
                    }
                    if (x >= outWidth) {
                        break;
                    }
                }
                const int c = 2 * x - left;
                out[x] += at(c) * k[0];
                out[x] += at(c + 1) * k[1];
                out[x] += at(c + 2) * k[2];
            }
        }
    }
}

void copy(const float* in, float* out, std::ptrdiff_t count, bool relu) {
    if (!relu) {
        if (in != out) {
            std::memmove(out, in, static_cast<std::size_t>(count) * sizeof(float));
        }
        return;
    }
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        out[i] = std::max(in[i], 0.0F);
    }
}

void pairMaximumRow(const float* row0, const float* row1, float* out, int outWidth) {
    std::ptrdiff_t x = 0;
    for (; x + 4 <= outWidth; x += 4) {
        const Floats4 low = maximum4(load4(row0 + 2 * x), load4(row1 + 2 * x));
        const Floats4 high = maximum4(load4(row0 + 2 * x + 4), load4(row1 + 2 * x + 4));
        store4(out + x, maximum4(__builtin_shufflevector(low, high, 0, 2, 4, 6),
                                 __builtin_shufflevector(low, high, 1, 3, 5, 7)));
    }
    for (; x < outWidth; ++x) {
        out[x] = std::max(std::max(row0[2 * x], row0[2 * x + 1]),
                          std::max(row1[2 * x], row1[2 * x + 1]));
    }
}

}  // namespace vertavo::kernels
