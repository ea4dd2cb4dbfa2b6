#include "notch/image_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vertavo {

namespace {

// One box pass of half-width `k` along a line of `count` pixels `step` words apart.
void boxLine(std::uint32_t* line, int count, int step, int k, std::vector<std::uint32_t>& scratch) {
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = line[static_cast<std::ptrdiff_t>(i) * step];
    }
    const int window = 2 * k + 1;
    std::array<int, 4> sum{};
    auto channel = [](std::uint32_t pixel, int c) {
        return static_cast<int>((pixel >> (8 * c)) & 0xffu);
    };
    auto add = [&](int index, int sign) {
        if (index < 0 || index >= count) {
            return;
        }
        const std::uint32_t pixel = scratch[static_cast<std::size_t>(index)];
        for (int c = 0; c < 4; ++c) {
            sum[static_cast<std::size_t>(c)] += sign * channel(pixel, c);
        }
    };
    for (int i = -k; i < k; ++i) {
        add(i, 1);
    }
    for (int i = 0; i < count; ++i) {
        add(i + k, 1);
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            const int value = (sum[static_cast<std::size_t>(c)] + window / 2) / window;
            out |= static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << (8 * c);
        }
        line[static_cast<std::ptrdiff_t>(i) * step] = out;
        add(i - k, -1);
    }
}

}  // namespace

void blurImage(QImage& image, double radius) {
    if (radius <= 0 || image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Three passes of width w have the variance (w² − 1) / 4; pick w for σ = radius / 2.
    const double sigma = radius / 2;
    const int k =
        std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const int width = image.width();
    const int height = image.height();
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxLine(bits + static_cast<std::ptrdiff_t>(y) * stride, width, 1, k, scratch);
        }
        for (int x = 0; x < width; ++x) {
            boxLine(bits + x, height, stride, k, scratch);
        }
    }
}

QImage shadowOf(const QImage& layer, double radius) {
    QImage shadow = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = shadow.width();
    for (int y = 0; y < shadow.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] &= 0xff000000u;  // premultiplied black keeps only the alpha
        }
    }
    blurImage(shadow, radius);
    return shadow;
}

}  // namespace vertavo
