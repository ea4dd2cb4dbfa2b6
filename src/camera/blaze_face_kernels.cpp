#include "camera/blaze_face_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// The convolutions hold their partial sums in registers, a few output channels times a few
// pixels at a time, written with the compilers' vector types so that GCC at -O2 keeps them there
// as Clang does. Baseline x86-64 and arm64 get four floats a vector; on x86-64 the kernels also
// come compiled for AVX2 with fused multiply-adds (eight floats a vector) and for AVX-512
// (sixteen), each set in functions of its own target, chosen at run time, so that the program still
// runs on a processor without them. Every sum is formed in the same order on each path; fused
// multiply-adds (this file is built to contract a * b + c where the target has them, as OpenCV's
// own kernels do) round once where the others round twice.
#if defined(__x86_64__)
#define VERTAVO_X86_KERNELS 1
#endif

namespace vertavo::kernels {
namespace {

using Floats4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));
#if VERTAVO_X86_KERNELS
using Floats8 = float __attribute__((vector_size(32)));
using Floats16 = float __attribute__((vector_size(64)));
#endif

// The next narrower vector than `Vector` that the kernels take for what is too short for it.
template <typename Vector>
struct Narrower {
    using type = Floats4;
};
#if VERTAVO_X86_KERNELS
template <>
struct Narrower<Floats16> {
    using type = Floats8;
};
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

// Room for the rows a depth-wise band copies between zeros, one per thread.
float* paddedRows(std::size_t floats) {
    thread_local std::vector<float> rows;
    if (rows.size() < floats) {
        rows.resize(floats);
    }
    return rows.data();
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
#pragma GCC unroll 16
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
#pragma GCC unroll 16
        for (int o = 0; o < Outputs; ++o) {
            const float w = weights[static_cast<std::ptrdiff_t>(o) * inputs + i];
#pragma GCC unroll 4
            for (int v = 0; v < Vectors; ++v) {
                acc[o][v] += w * x[v];
            }
        }
    }
#pragma GCC unroll 16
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

// Output channels [o, ...) of `count` pixels in tiles of `Outputs` channels while they fill one;
// returns the first channel left.
template <typename Vector, int Outputs, int Vectors>
[[gnu::always_inline]] inline int tiles(const float* const* rows, int inputs, const float* weights,
                                        const float* bias, int o, int outputs, bool relu,
                                        float* output, std::ptrdiff_t outputStride, int count) {
    constexpr int width = Vectors * static_cast<int>(sizeof(Vector) / sizeof(float));
    for (; o + Outputs <= outputs; o += Outputs) {
        for (int t = 0; t < count; t += width) {
            tile<Vector, Outputs, Vectors>(
                rows, t, inputs, weights + static_cast<std::ptrdiff_t>(o) * inputs, bias + o, relu,
                output + o * outputStride + t, outputStride, std::min(width, count - t));
        }
    }
    return o;
}

// All output channels of `count` pixels, from input i's row rows[i]: the same product of weights
// [output][input] and inputs for both convolutions. The channels the widest tiles leave take
// tiles of four, then of one.
template <typename Vector, int Outputs, int Vectors>
[[gnu::always_inline]] inline void product(const float* const* rows, int inputs,
                                           const float* weights, const float* bias, int outputs,
                                           bool relu, float* output, std::ptrdiff_t outputStride,
                                           int count) {
    int o = tiles<Vector, Outputs, Vectors>(rows, inputs, weights, bias, 0, outputs, relu, output,
                                            outputStride, count);
    if constexpr (Outputs > 4) {
        o = tiles<Vector, 4, Vectors>(rows, inputs, weights, bias, o, outputs, relu, output,
                                      outputStride, count);
    }
    tiles<Vector, 1, Vectors>(rows, inputs, weights, bias, o, outputs, relu, output, outputStride,
                              count);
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
// the columns beyond it left out; output row `from` first. Rows too short for a vector take
// narrower ones, down to four floats, or one float at a time.
template <typename Vector>
[[gnu::always_inline]] inline void depthwisePlane(const float* input, const float* above,
                                                  int height, int width, int from, int to,
                                                  const float* kernel, float bias, float* output,
                                                  const float* zeros) {
    constexpr int lanes = sizeof(Vector) / sizeof(float);
    using Half = typename Narrower<Vector>::type;
    constexpr int halfLanes = sizeof(Half) / sizeof(float);
    // The weights in registers: the compiler cannot tell the output from the kernel apart.
    Vector weights[9];
    Half weightsHalf[9];
    Floats4 weights4[9];
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        weights[k] = Vector{} + kernel[k];
        weightsHalf[k] = Half{} + kernel[k];
        weights4[k] = Floats4{} + kernel[k];
    }
    if (width >= 4) {
        // Each input row the band reads copied between a zero on either side, so that every
        // output column, the edges too, takes vectors: the zero taps add nothing.
        const std::ptrdiff_t padded = width + 2;
        float* copies = paddedRows(static_cast<std::size_t>(to - from + 2) * padded);
        for (int y = from - 1; y <= to; ++y) {
            float* row = copies + (y - from + 1) * padded;
            const float* source = y < 0 || y >= height ? nullptr
                                  : y == from - 1 && above != nullptr
                                      ? above
                                      : input + static_cast<std::ptrdiff_t>(y) * width;
            row[0] = 0.0F;
            row[padded - 1] = 0.0F;
            if (source != nullptr) {
                std::memcpy(row + 1, source, static_cast<std::size_t>(width) * sizeof(float));
            } else {
                std::fill(row + 1, row + padded - 1, 0.0F);
            }
        }
        for (int y = from; y < to; ++y) {
            const float* row = copies + (y - from) * padded + 1;
            const float* rows[3] = {row, row + padded, row + 2 * padded};
            float* out = output + static_cast<std::ptrdiff_t>(y - from) * width;
            if (width >= lanes) {
                depthwiseRow<Vector>(rows, weights, bias, out, 0, width);
            } else if (width >= halfLanes) {
                depthwiseRow<Half>(rows, weightsHalf, bias, out, 0, width);
            } else {
                depthwiseRow<Floats4>(rows, weights4, bias, out, 0, width);
            }
        }
        return;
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
        } else if (width - 2 >= halfLanes) {
            depthwiseRow<Half>(rows, weightsHalf, bias, out, 1, width - 1);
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

// Output columns [x, end) of one row of a depth-wise 3x3 convolution at stride 2, `end - x` a
// multiple of the vector's width, each column's taps inside the row (of `width`, after `left`
// columns of zeros) but for the last one's third, which may be the zero just past it: rows[ky] is
// input row ky, or null in the padding. Each vector splits two of inputs into their even and odd
// columns; the third tap is the even ones moved on by one.
template <typename Vector>
[[gnu::always_inline]] inline void stride2Columns(const float* const* rows, const float* kernel,
                                                  float bias, int width, int left, float* out,
                                                  int x, int end) {
    constexpr int lanes = sizeof(Vector) / sizeof(float);
    for (; x < end; x += lanes) {
        Vector acc = Vector{} + bias;
#pragma GCC unroll 3
        for (int ky = 0; ky < 3; ++ky) {
            if (rows[ky] == nullptr) {
                continue;
            }
            const int column = 2 * x - left;
            const float* p = rows[ky] + column;
            Vector low;
            Vector high;
            std::memcpy(&low, p, sizeof low);
            std::memcpy(&high, p + lanes, sizeof high);
            // The column past the last vector, zero when it is past the row.
            const Vector after =
                Vector{} +
                (column + 2 * lanes < width ? p[static_cast<std::ptrdiff_t>(2) * lanes] : 0.0F);
            Vector even;
            Vector odd;
            Vector next;
            if constexpr (lanes == 4) {
                even = __builtin_shufflevector(low, high, 0, 2, 4, 6);
                odd = __builtin_shufflevector(low, high, 1, 3, 5, 7);
                next = __builtin_shufflevector(even, after, 1, 2, 3, 4);
            } else if constexpr (lanes == 8) {
                even = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
                odd = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
                next = __builtin_shufflevector(even, after, 1, 2, 3, 4, 5, 6, 7, 8);
            } else {
                static_assert(lanes == 16);
                even = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
                                               24, 26, 28, 30);
                odd = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23,
                                              25, 27, 29, 31);
                next = __builtin_shufflevector(even, after, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                               13, 14, 15, 16);
            }
            const float* k = kernel + static_cast<std::ptrdiff_t>(ky) * 3;
            acc += even * k[0];
            acc += odd * k[1];
            acc += next * k[2];
        }
        std::memcpy(out + x, &acc, sizeof acc);
    }
}

// Where columns [x, ...) of a stride-2 row may take vectors of `lanes`: the end of the last such
// vector whose inputs, two vectors' worth, lie inside the row of `width` (`left` columns of
// zeros before it).
inline int stride2VectorEnd(int x, int lanes, int outWidth, int width, int left) {
    while (x + lanes <= outWidth && 2 * x - left + 2 * lanes <= width) {
        x += lanes;
    }
    return x;
}

// Output rows [from, to) of one channel of a depth-wise 3x3 convolution at stride 2: the
// columns whose taps all lie inside the map, a vector at a time (narrower ones for what the
// widest leave), the rest, near the edges, one at a time. Each sum is formed in the same order
// either way: the bias, then row by row the three taps left to right.
template <typename Vector>
[[gnu::always_inline]] inline void stride2Rows(const float* input, int height, int width, int top,
                                               int left, const float* kernel, float bias,
                                               float* output, int from, int to, int outWidth) {
    constexpr int lanes = sizeof(Vector) / sizeof(float);
    using Half = typename Narrower<Vector>::type;
    constexpr int halfLanes = sizeof(Half) / sizeof(float);
    // The first column with no tap before the row.
    const int first = std::min((left + 1) / 2, outWidth);
    const int wide = stride2VectorEnd(first, lanes, outWidth, width, left);
    const int half =
        halfLanes != 4 ? stride2VectorEnd(wide, halfLanes, outWidth, width, left) : wide;
    const int last = stride2VectorEnd(half, 4, outWidth, width, left);
    for (int oy = from; oy < to; ++oy) {
        float* out = output + static_cast<std::ptrdiff_t>(oy - from) * outWidth;
        const float* rows[3] = {};
        for (int ky = 0; ky < 3; ++ky) {
            const int iy = 2 * oy - top + ky;
            if (iy >= 0 && iy < height) {
                rows[ky] = input + static_cast<std::ptrdiff_t>(iy) * width;
            }
        }
        stride2Columns<Vector>(rows, kernel, bias, width, left, out, first, wide);
        if constexpr (halfLanes != 4) {
            stride2Columns<Half>(rows, kernel, bias, width, left, out, wide, half);
        }
        stride2Columns<Floats4>(rows, kernel, bias, width, left, out, half, last);
        for (int x = 0; x < outWidth; ++x) {
            if (x == first) {
                x = std::max(x, last);
                if (x >= outWidth) {
                    break;
                }
            }
            float acc = bias;
            for (int ky = 0; ky < 3; ++ky) {
                if (rows[ky] == nullptr) {
                    continue;
                }
                const float* k = kernel + static_cast<std::ptrdiff_t>(ky) * 3;
                for (int kx = 0; kx < 3; ++kx) {
                    const int c = 2 * x - left + kx;
                    acc += (c >= 0 && c < width ? rows[ky][c] : 0.0F) * k[kx];
                }
            }
            out[x] = acc;
        }
    }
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

// One set of kernels: the vector they take, and the tiles of output channels times vectors of
// pixels that the 1x1 and the 5x5 convolutions hold in registers (as many sums as the target
// keeps there with room for the inputs; the 5x5 one's rows are readable to 16 floats past each
// tile of 16).
template <typename Vector, int PointwiseOutputs, int PointwiseVectors, int StridedOutputs,
          int StridedVectors>
struct Set {
    [[gnu::always_inline]] static void pointwise(const float* input, std::ptrdiff_t inputStride,
                                                 int inputs, std::ptrdiff_t pixels,
                                                 const float* weights, const float* bias,
                                                 int outputs, bool relu, float* output,
                                                 std::ptrdiff_t outputStride, Scratch& scratch) {
        pointwiseAll<Vector, PointwiseOutputs, PointwiseVectors>(input, inputStride, inputs, pixels,
                                                                 weights, bias, outputs, relu,
                                                                 output, outputStride, scratch);
    }
    [[gnu::always_inline]] static void strided5x5(std::ptrdiff_t splitRow, int inputs, int height,
                                                  const float* weights, const float* bias,
                                                  int outputs, bool relu, float* output,
                                                  std::ptrdiff_t outputStride, int outHeight,
                                                  int outWidth, Scratch& scratch) {
        strided5x5All<Vector, StridedOutputs, StridedVectors>(
            splitRow, inputs, height, weights, bias, outputs, relu, output, outputStride, outHeight,
            outWidth, scratch);
    }
    [[gnu::always_inline]] static void strided5x5Row(const float* const* taps, int inputs,
                                                     const float* weights, const float* bias,
                                                     int outputs, bool relu, float* output,
                                                     std::ptrdiff_t outputStride, int outWidth) {
        product<Vector, StridedOutputs, StridedVectors>(taps, inputs * 25, weights, bias, outputs,
                                                        relu, output, outputStride, outWidth);
    }
    [[gnu::always_inline]] static void depthwise(const DepthwiseBand& band, const float* zeros) {
        depthwiseChannels<Vector>(band, zeros);
    }
    [[gnu::always_inline]] static void stride2(const float* input, int height, int width, int top,
                                               int left, const float* kernel, float bias,
                                               float* output, int from, int to, int outWidth) {
        stride2Rows<Vector>(input, height, width, top, left, kernel, bias, output, from, to,
                            outWidth);
    }
    [[gnu::always_inline]] static void sum(const float* a, const float* b, float* out,
                                           std::ptrdiff_t count, bool relu) {
        sumAll<Vector>(a, b, out, count, relu);
    }
};

// Four output channels by two vectors of pixels: eight sums in registers, with room for the
// inputs, on every target.
using Baseline = Set<Floats4, 4, 2, 4, 2>;
#if VERTAVO_X86_KERNELS
using Avx2 = Set<Floats8, 4, 2, 4, 2>;
// Thirty-two registers: the 1x1 convolution keeps four channels by four vectors (a block's 64
// pixels), the 5x5 one twelve channels by one vector (its 24 outputs in two tiles).
using Avx512 = Set<Floats16, 4, 4, 6, 2>;
#endif

// Each kernel set's entry points, compiled for its target. The baseline ones take no target of
// their own. (The target is an attribute, which no parentheses may enclose.)
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VERTAVO_KERNEL_ENTRIES(prefix, SetType, TARGET)                                           \
    TARGET void prefix##Pointwise(const float* input, std::ptrdiff_t inputStride, int inputs,     \
                                  std::ptrdiff_t pixels, const float* weights, const float* bias, \
                                  int outputs, bool relu, float* output,                          \
                                  std::ptrdiff_t outputStride, Scratch& scratch) {                \
        SetType::pointwise(input, inputStride, inputs, pixels, weights, bias, outputs, relu,      \
                           output, outputStride, scratch);                                        \
    }                                                                                             \
    TARGET void prefix##Strided5x5(std::ptrdiff_t splitRow, int inputs, int height,               \
                                   const float* weights, const float* bias, int outputs,          \
                                   bool relu, float* output, std::ptrdiff_t outputStride,         \
                                   int outHeight, int outWidth, Scratch& scratch) {               \
        SetType::strided5x5(splitRow, inputs, height, weights, bias, outputs, relu, output,       \
                            outputStride, outHeight, outWidth, scratch);                          \
    }                                                                                             \
    TARGET void prefix##Strided5x5Row(const float* const* taps, int inputs, const float* weights, \
                                      const float* bias, int outputs, bool relu, float* output,   \
                                      std::ptrdiff_t outputStride, int outWidth) {                \
        SetType::strided5x5Row(taps, inputs, weights, bias, outputs, relu, output, outputStride,  \
                               outWidth);                                                         \
    }                                                                                             \
    TARGET void prefix##Depthwise(const DepthwiseBand& band, const float* zeros) {                \
        SetType::depthwise(band, zeros);                                                          \
    }                                                                                             \
    TARGET void prefix##Stride2(const float* input, int height, int width, int top, int left,     \
                                const float* kernel, float bias, float* output, int from, int to, \
                                int outWidth) {                                                   \
        SetType::stride2(input, height, width, top, left, kernel, bias, output, from, to,         \
                         outWidth);                                                               \
    }                                                                                             \
    TARGET void prefix##Sum(const float* a, const float* b, float* out, std::ptrdiff_t count,     \
                            bool relu) {                                                          \
        SetType::sum(a, b, out, count, relu);                                                     \
    }

VERTAVO_KERNEL_ENTRIES(baseline, Baseline, )
#if VERTAVO_X86_KERNELS
VERTAVO_KERNEL_ENTRIES(avx2, Avx2, [[gnu::target("avx2,fma")]])
VERTAVO_KERNEL_ENTRIES(avx512, Avx512, [[gnu::target("avx512f,avx2,fma")]])
#endif
#undef VERTAVO_KERNEL_ENTRIES
// NOLINTEND(bugprone-macro-parentheses)

KernelSet widestOnProcessor() {
#if VERTAVO_X86_KERNELS
    // Asked while the program's statics are made, perhaps before the compiler's own reading.
    __builtin_cpu_init();
    // The processor's report also says whether the system saves the wider registers.
    if (__builtin_cpu_supports("avx512f") != 0) {
        return KernelSet::avx512;
    }
    if (__builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0) {
        return KernelSet::avx2;
    }
#endif
    return KernelSet::baseline;
}

const KernelSet widestSet = widestOnProcessor();
std::atomic<KernelSet> limit{KernelSet::avx512};

KernelSet active() {
    return std::min(widestSet, limit.load(std::memory_order_relaxed));
}

// Calls the active set's entry point of that name.
#if VERTAVO_X86_KERNELS
#define VERTAVO_DISPATCH(name, ...)    \
    switch (active()) {                \
        case KernelSet::avx512:        \
            avx512##name(__VA_ARGS__); \
            return;                    \
        case KernelSet::avx2:          \
            avx2##name(__VA_ARGS__);   \
            return;                    \
        case KernelSet::baseline:      \
            break;                     \
    }                                  \
    baseline##name(__VA_ARGS__)
#else
#define VERTAVO_DISPATCH(name, ...) baseline##name(__VA_ARGS__)
#endif

}  // namespace

bool processorRuns(KernelSet set) {
    return set <= widestSet;
}

KernelSet kernelSet() {
    return active();
}

void limitKernelSet(KernelSet widest) {
    limit.store(widest, std::memory_order_relaxed);
}

const char* kernelSetName(KernelSet set) {
    switch (set) {
        case KernelSet::avx512:
            return "AVX-512";
        case KernelSet::avx2:
            return "AVX2";
        case KernelSet::baseline:
            break;
    }
    return "baseline";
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
    VERTAVO_DISPATCH(Pointwise, input, inputStride, inputs, pixels, weights, bias, outputs, relu,
                     output, outputStride, scratch);
}

void strided5x5Convolution(const float* input, std::ptrdiff_t inputStride, int inputs, int height,
                           int width, const float* weights, const float* bias, int outputs,
                           bool relu, float* output, std::ptrdiff_t outputStride, int outHeight,
                           int outWidth) {
    Scratch& scratch = threadScratch();
    // Each split row holds what the widest tile reads: outWidth rounded up to 32, plus the two
    // columns the taps reach beyond it, zeros past the row's end.
    const int tileWidth = 32;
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
    VERTAVO_DISPATCH(Strided5x5, splitRow, inputs, height, weights, bias, outputs, relu, output,
                     outputStride, outHeight, outWidth, scratch);
}

void strided5x5Row(const float* const* taps, int inputs, const float* weights, const float* bias,
                   int outputs, bool relu, float* output, std::ptrdiff_t outputStride,
                   int outWidth) {
    VERTAVO_DISPATCH(Strided5x5Row, taps, inputs, weights, bias, outputs, relu, output,
                     outputStride, outWidth);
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
    VERTAVO_DISPATCH(Depthwise, band, zeros);
}

void sum(const float* a, const float* b, float* out, std::ptrdiff_t count, bool relu) {
    VERTAVO_DISPATCH(Sum, a, b, out, count, relu);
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
    VERTAVO_DISPATCH(Stride2, input, height, width, top, left, kernel, bias, output, from, to,
                     outWidth);
}

#undef VERTAVO_DISPATCH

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
