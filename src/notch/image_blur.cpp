#include "notch/image_blur.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

// Rounded means of window sums by multiplication rather than division: exact for sums of
// bytes while the window is narrower than 256 pixels, and by division beyond.
class WindowMean {
  public:
    explicit WindowMean(int window)
        : window_(static_cast<std::uint32_t>(window)),
          half_(window_ / 2),
          factor_((std::uint32_t{1} << 24) / window_ + 1) {}

    std::uint8_t operator()(std::uint32_t sum) const {
        const std::uint32_t rounded = sum + half_;
        return static_cast<std::uint8_t>(window_ < 256 ? (rounded * factor_) >> 24
                                                       : rounded / window_);
    }

  private:
    std::uint32_t window_;
    std::uint32_t half_;
    std::uint32_t factor_;
};

// One box pass of half-width `k` along a row of `count` pixels. Every channel is a byte and all
// are treated alike.
void boxRow(std::uint8_t* line, int count, int k, const WindowMean& mean,
            std::vector<std::uint8_t>& padded) {
    // The row with k transparent pixels each side, so the window never leaves it.
    const std::size_t bytes = 4 * static_cast<std::size_t>(count);
    const std::size_t margin = 4 * static_cast<std::size_t>(k);
    padded.assign(bytes + 2 * margin, 0);
    std::copy_n(line, bytes, padded.begin() + static_cast<std::ptrdiff_t>(margin));
    std::array<std::uint32_t, 4> sum{};
    for (std::size_t i = 0; i < 2 * margin; ++i) {
        sum[i % 4] += padded[i];
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        std::uint32_t& s = sum[i % 4];
        s += padded[i + 2 * margin];
        line[i] = mean(s);
        s -= padded[i];
    }
}

// One box pass of half-width `k` down every column at once: the window slides a row at a time,
// so memory is read in order rather than a stride apart.
void boxColumns(std::uint8_t* bits, int width, int height, std::ptrdiff_t stride, int k,
                const WindowMean& mean, std::vector<std::uint8_t>& padded,
                std::vector<std::uint32_t>& sums) {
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
            sums[static_cast<std::size_t>(i)] += row[i];
        }
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* entering = padded.data() + (y + 2 * k) * bytes;
        const std::uint8_t* leaving = padded.data() + y * bytes;
        std::uint8_t* out = bits + y * stride;
        for (std::ptrdiff_t i = 0; i < bytes; ++i) {
            const std::uint32_t s = sums[static_cast<std::size_t>(i)] + entering[i];
            out[i] = mean(s);
            sums[static_cast<std::size_t>(i)] = s - leaving[i];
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
    const std::ptrdiff_t stride = image.bytesPerLine();
    std::uint8_t* bits = image.bits();
    const WindowMean mean(2 * k + 1);
    std::vector<std::uint8_t> padded;
    std::vector<std::uint32_t> sums;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxRow(bits + y * stride, width, k, mean, padded);
        }
        boxColumns(bits, width, height, stride, k, mean, padded, sums);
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
    const int w = (width + f - 1) / f + 2 * margin;
    const int h = (height + f - 1) / f + 2 * margin;
    // The reduced alpha, with `reach` more columns of zeros each side for the pass across.
    const int paddedWidth = w + 2 * reach;
    std::vector<float> alpha(static_cast<std::size_t>(paddedWidth) * static_cast<std::size_t>(h));
    std::vector<int> sums(static_cast<std::size_t>(w));
    const float scale = 1.0F / static_cast<float>(f * f);
    for (int by = margin; by < h - margin; ++by) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = (by - margin) * f; y < std::min(height, (by - margin + 1) * f); ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y));
            for (int bx = margin; bx < w - margin; ++bx) {
                const int end = std::min(width, (bx - margin + 1) * f);
                int sum = 0;
                for (int x = (bx - margin) * f; x < end; ++x) {
                    sum += static_cast<int>(line[x] >> 24);
                }
                sums[static_cast<std::size_t>(bx)] += sum;
            }
        }
        float* row = alpha.data() + static_cast<std::ptrdiff_t>(by) * paddedWidth + reach;
        for (int bx = 0; bx < w; ++bx) {
            row[bx] = static_cast<float>(sums[static_cast<std::size_t>(bx)]) * scale;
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
            const auto value = static_cast<int>(std::lround(down[static_cast<std::size_t>(x)]));
            line[x] = static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << 24;  // black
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
