#include "notch/image_blur.h"

#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <type_traits>
#include <vector>

namespace vertavo {

namespace {

// Half-width of the three box passes for σ = radius / 2: three passes of width w have the
// variance (w² − 1) / 4.
int boxHalfWidth(double radius) {
    if (!(radius > 0)) {
        return 0;
    }
    const double sigma = radius / 2;
    return std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

// The rounded mean of a window's sum of bytes, by a 16-bit multiplication and a shift: exact
// for every sum while the window is narrower than 128 pixels, whose sums fit in 16 bits.
class NarrowMean {
  public:
    using Sum = std::uint16_t;
    static constexpr int widest = 127;

    explicit NarrowMean(int window)
        : half_(static_cast<Sum>(window / 2)),
          shift_(static_cast<Sum>(std::bit_width(static_cast<unsigned>(window)) - 1)),
          factor_(static_cast<Sum>(((1U << (16U + shift_)) + static_cast<unsigned>(window) - 1) /
                                   static_cast<unsigned>(window))) {}
    std::uint8_t operator()(Sum sum) const {
        const auto rounded = static_cast<Sum>(sum + half_);
        const auto high = static_cast<Sum>((static_cast<std::uint32_t>(rounded) * factor_) >> 16);
        return static_cast<std::uint8_t>(high >> shift_);
    }

  private:
    Sum half_;
    Sum shift_;
    Sum factor_;
};

// The same by division, for wider windows.
class DividedMean {
  public:
    using Sum = std::uint32_t;

    explicit DividedMean(int window)
        : window_(static_cast<std::uint32_t>(window)), half_(window_ / 2) {}
    std::uint8_t operator()(Sum sum) const {
        return static_cast<std::uint8_t>((sum + half_) / window_);
    }

  private:
    std::uint32_t window_;
    std::uint32_t half_;
};

// One box pass of half-width `k` down every column at once: the window slides a row at a time,
// so memory is read in order rather than a stride apart.
template <typename Mean>
void boxColumns(std::uint8_t* bits, int width, int height, std::ptrdiff_t stride, int k,
                const Mean mean, std::vector<std::uint8_t>& padded,
                std::vector<typename Mean::Sum>& sums) {
    // The rows with k transparent rows above and below.
    const auto bytes = static_cast<std::ptrdiff_t>(4) * width;
    padded.assign(static_cast<std::size_t>(bytes) * static_cast<std::size_t>(height + 2 * k), 0);
    for (int y = 0; y < height; ++y) {
        std::copy_n(bits + y * stride, bytes, padded.begin() + (y + k) * bytes);
    }
    sums.assign(static_cast<std::size_t>(bytes), 0);
    for (int y = 0; y < 2 * k; ++y) {
        const std::uint8_t* row = padded.data() + y * bytes;
        for (std::ptrdiff_t i = 0; i < bytes; ++i) {
            sums[static_cast<std::size_t>(i)] =
                static_cast<typename Mean::Sum>(sums[static_cast<std::size_t>(i)] + row[i]);
        }
    }
    // Plain pointers, which the byte stores cannot be taken to move.
    typename Mean::Sum* sum = sums.data();
    const std::uint8_t* rows = padded.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* entering = rows + (y + 2 * k) * bytes;
        const std::uint8_t* leaving = rows + y * bytes;
        std::uint8_t* out = bits + y * stride;
        for (std::ptrdiff_t i = 0; i < bytes; ++i) {
            const auto s = static_cast<typename Mean::Sum>(sum[i] + entering[i]);
            out[i] = mean(s);
            sum[i] = static_cast<typename Mean::Sum>(s - leaving[i]);
        }
    }
}

// Writes the `width` × `height` pixels at `from` (rows `fromStride` pixels apart) to `to` as
// `height` × `width`, rows `toStride` pixels apart.
void transpose(const std::uint32_t* from, std::ptrdiff_t fromStride, int width, int height,
               std::uint32_t* to, std::ptrdiff_t toStride) {
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = from + y * fromStride;
        for (int x = 0; x < width; ++x) {
            to[x * toStride + y] = row[x];
        }
    }
}

// What is left to blur, in reduced pixels², of a blur of `variance` full-size pixels² once the
// image is reduced `f` times: averaging f × f blocks and scaling back up add about (f² − 1) / 4.
double reducedVariance(double variance, int f) {
    return (variance - (f * f - 1) / 4.0) / (f * f);
}

// Weights of a blur of `variance` at the reduced size, centre first, summing to one over both
// sides: a sampled quadratic B-spline, the shape three box passes converge to, so the reduced
// shadow keeps the profile of the full-size one rather than a Gaussian's longer tails.
std::vector<float> splineHalf(double variance) {
    if (variance <= 0) {
        return {1.0F};
    }
    // A quadratic B-spline with knots `span` apart has the variance span² / 4.
    const double span = 2 * std::sqrt(variance);
    const int reach = std::max(1, static_cast<int>(std::ceil(1.5 * span)) - 1);
    std::vector<double> weights(static_cast<std::size_t>(reach) + 1);
    double total = 0;
    for (int i = 0; i <= reach; ++i) {
        const double t = i / span;
        const double w = t <= 0.5 ? 0.75 - t * t : 0.5 * (1.5 - t) * (1.5 - t);
        weights[static_cast<std::size_t>(i)] = w;
        total += (i == 0 ? 1 : 2) * w;
    }
    std::vector<float> half;
    half.reserve(weights.size());
    for (const double w : weights) {
        half.push_back(static_cast<float>(w / total));
    }
    return half;
}

// The largest reduction each way that leaves a blur of `variance` (in full-size pixels²) wide
// enough, once reduced, for bilinear scaling to bring it back without visible error.
int reductionFor(double variance) {
    constexpr double minimumReducedDeviation = 2.5;
    constexpr int largest = 8;
    int f = 1;
    while (f < largest) {
        const int next = f + 1;
        if (reducedVariance(variance, next) < minimumReducedDeviation * minimumReducedDeviation) {
            break;
        }
        f = next;
    }
    return f;
}

}  // namespace

int blurReach(double radius) {
    return 3 * boxHalfWidth(radius);
}

void blurImage(QImage& image, double radius) {
    const int k = boxHalfWidth(radius);
    if (k == 0 || image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const int width = image.width();
    const int height = image.height();
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint8_t> padded;
    std::vector<std::uint32_t> transposed(static_cast<std::size_t>(width) *
                                          static_cast<std::size_t>(height));
    auto blur = [&](const auto& mean) {
        std::vector<typename std::decay_t<decltype(mean)>::Sum> sums;
        // Passes along rows and down columns commute, and sliding down whole rows is what runs
        // fast: the passes along the rows run down the columns of the transposed image.
        transpose(bits, stride, width, height, transposed.data(), height);
        for (int pass = 0; pass < 3; ++pass) {
            boxColumns(reinterpret_cast<std::uint8_t*>(transposed.data()), height, width,
                       static_cast<std::ptrdiff_t>(4) * height, k, mean, padded, sums);
        }
        transpose(transposed.data(), height, height, width, bits, stride);
        for (int pass = 0; pass < 3; ++pass) {
            boxColumns(reinterpret_cast<std::uint8_t*>(bits), width, height, 4 * stride, k, mean,
                       padded, sums);
        }
    };
    const int window = 2 * k + 1;
    if (window <= NarrowMean::widest) {
        blur(NarrowMean(window));
    } else {
        blur(DividedMean(window));
    }
}

CastShadow shadowOf(const QImage& source, double radius) {
    if (source.isNull()) {
        return {};
    }
    const QImage layer = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int k = boxHalfWidth(radius);
    const double variance = k * k + k;  // of blurImage's three passes
    const int f = reductionFor(variance);
    const std::vector<float> half = splineHalf(reducedVariance(variance, f));
    const int reach = static_cast<int>(half.size()) - 1;
    const int width = layer.width();
    const int height = layer.height();
    // The shadow spreads `reach` reduced pixels beyond the layer, and one more pixel of margin
    // lets the smooth scaling fade it out instead of repeating the outermost values.
    const int margin = reach + 1;
    const int innerWidth = (width + f - 1) / f;
    const int innerHeight = (height + f - 1) / f;
    const int w = innerWidth + 2 * margin;
    const int h = innerHeight + 2 * margin;
    // The reduced alpha, with `reach` more columns of zeros each side for the pass across.
    const int paddedWidth = w + 2 * reach;
    std::vector<float> alpha(static_cast<std::size_t>(paddedWidth) * static_cast<std::size_t>(h));
    // Each reduced pixel is the mean alpha of its f × f block: summed down the block's rows
    // first, which runs over whole rows, then across.
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(width));
    const float scale = 1.0F / static_cast<float>(f * f);
    for (int by = 0; by < innerHeight; ++by) {
        std::fill(columns.begin(), columns.end(), 0U);
        for (int y = by * f; y < std::min(height, (by + 1) * f); ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                columns[static_cast<std::size_t>(x)] += line[x] >> 24;
            }
        }
        float* row =
            alpha.data() + static_cast<std::ptrdiff_t>(by + margin) * paddedWidth + reach + margin;
        for (int bx = 0; bx < innerWidth; ++bx) {
            const auto first = columns.begin() + static_cast<std::ptrdiff_t>(bx) * f;
            const auto last = columns.begin() + std::min(width, (bx + 1) * f);
            row[bx] = static_cast<float>(std::accumulate(first, last, 0U)) * scale;
        }
    }
    // Across, into rows with `reach` more rows of zeros above and below for the pass down.
    std::vector<float> across(static_cast<std::size_t>(w) *
                              static_cast<std::size_t>(h + 2 * reach));
    for (int y = 0; y < h; ++y) {
        const float* in = alpha.data() + static_cast<std::ptrdiff_t>(y) * paddedWidth + reach;
        float* out = across.data() + static_cast<std::ptrdiff_t>(y + reach) * w;
        for (int x = 0; x < w; ++x) {
            out[x] = half[0] * in[x];
        }
        for (int j = 1; j <= reach; ++j) {
            const float weight = half[static_cast<std::size_t>(j)];
            for (int x = 0; x < w; ++x) {
                out[x] += weight * (in[x - j] + in[x + j]);
            }
        }
    }
    CastShadow shadow;
    shadow.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> down(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        const float* in = across.data() + static_cast<std::ptrdiff_t>(y + reach) * w;
        for (int x = 0; x < w; ++x) {
            down[static_cast<std::size_t>(x)] = half[0] * in[x];
        }
        for (int j = 1; j <= reach; ++j) {
            const float weight = half[static_cast<std::size_t>(j)];
            const float* above = in - static_cast<std::ptrdiff_t>(j) * w;
            const float* below = in + static_cast<std::ptrdiff_t>(j) * w;
            for (int x = 0; x < w; ++x) {
                down[static_cast<std::size_t>(x)] += weight * (above[x] + below[x]);
            }
        }
        auto* line = reinterpret_cast<std::uint32_t*>(shadow.image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Rounded in 256ths, by integers: the blur of alpha is never negative.
            const auto fine = static_cast<std::int32_t>(down[static_cast<std::size_t>(x)] * 256);
            const std::int32_t value = std::min((fine + 128) >> 8, 255);
            line[x] = static_cast<std::uint32_t>(value) << 24;  // premultiplied black
        }
    }
    const double ratio = layer.devicePixelRatio();
    shadow.image.setDevicePixelRatio(ratio / f);
    const double start = -margin * f / ratio;
    shadow.rect = QRectF(start, start, w * f / ratio, h * f / ratio);
    return shadow;
}

void CastShadow::draw(QPainter& painter, QPointF offset) const {
    if (image.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect.translated(offset), image);
    painter.restore();
}

}  // namespace vertavo
