#include "camera/area_shrink.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace vertavo {
namespace {

// The input pixels an output pixel covers along one side, with their weights: output i takes
// taps [first[i], first[i + 1]).
struct Taps {
    std::vector<int> first;
    std::vector<int> source;
    std::vector<float> weight;
};

// Output pixel i covers [i * scale, (i + 1) * scale) of the input's `inputs` pixels: a part of
// the pixel where it begins, the whole pixels inside, a part of the one where it ends. A part
// under a thousandth of a pixel counts as none.
Taps areaTaps(int inputs, int outputs, double scale) {
    Taps taps;
    taps.first.reserve(static_cast<std::size_t>(outputs) + 1);
    for (int i = 0; i < outputs; ++i) {
        taps.first.push_back(static_cast<int>(taps.source.size()));
        const double begin = i * scale;
        const double end = begin + scale;
        const double cell = std::min(scale, inputs - begin);
        int whole = static_cast<int>(std::ceil(begin));
        int last = std::min(static_cast<int>(std::floor(end)), inputs - 1);
        whole = std::min(whole, last);
        auto add = [&](int s, double w) {
            taps.source.push_back(s);
            taps.weight.push_back(static_cast<float>(w));
        };
        if (whole - begin > 1e-3) {
            add(whole - 1, (whole - begin) / cell);
        }
        for (int s = whole; s < last; ++s) {
            add(s, 1.0 / cell);
        }
        if (end - last > 1e-3) {
            add(last, std::min(std::min(end - last, 1.0), cell) / cell);
        }
    }
    taps.first.push_back(static_cast<int>(taps.source.size()));
    return taps;
}

// The most taps any output pixel has, and each pixel's taps laid out that many apart, the
// missing ones weighing nothing (adding a zero to a sum of non-negative terms leaves it as it
// was).
struct FixedTaps {
    int count = 0;
    std::vector<int> source;
    std::vector<float> weight;
};

FixedTaps fixedTaps(const Taps& taps, int channels) {
    FixedTaps fixed;
    const std::size_t outputs = taps.first.size() - 1;
    for (std::size_t i = 0; i < outputs; ++i) {
        fixed.count = std::max(fixed.count, taps.first[i + 1] - taps.first[i]);
    }
    fixed.source.assign(outputs * fixed.count, 0);
    fixed.weight.assign(outputs * fixed.count, 0.0F);
    for (std::size_t i = 0; i < outputs; ++i) {
        for (int k = 0; k < fixed.count; ++k) {
            const int t = std::min(taps.first[i] + k, taps.first[i + 1] - 1);
            fixed.source[i * fixed.count + k] = taps.source[t] * channels;
            fixed.weight[i * fixed.count + k] =
                taps.first[i] + k < taps.first[i + 1] ? taps.weight[t] : 0.0F;
        }
    }
    return fixed;
}

// One input row summed across into `out`: each output pixel's sums in registers, tap by tap in
// order.
template <int Channels, int Count>
void across(const float* in, const FixedTaps& taps, int width, float* out) {
    const int* source = taps.source.data();
    const float* weight = taps.weight.data();
    for (int x = 0; x < width; ++x, source += Count, weight += Count) {
        float acc[Channels] = {};
#pragma GCC unroll 4
        for (int k = 0; k < Count; ++k) {
            const float* pixel = in + source[k];
#pragma GCC unroll 4
            for (int c = 0; c < Channels; ++c) {
                acc[c] = acc[c] + pixel[c] * weight[k];
            }
        }
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c) {
            out[x * Channels + c] = acc[c];
        }
    }
}

template <int Channels>
void acrossAny(const float* in, const FixedTaps& taps, int width, float* out) {
    switch (taps.count) {
        case 1:
            across<Channels, 1>(in, taps, width, out);
            return;
        case 2:
            across<Channels, 2>(in, taps, width, out);
            return;
        case 3:
            across<Channels, 3>(in, taps, width, out);
            return;
        case 4:
            across<Channels, 4>(in, taps, width, out);
            return;
        default:
            break;
    }
    const int* source = taps.source.data();
    const float* weight = taps.weight.data();
    for (int x = 0; x < width; ++x, source += taps.count, weight += taps.count) {
        float acc[Channels] = {};
        for (int k = 0; k < taps.count; ++k) {
            for (int c = 0; c < Channels; ++c) {
                acc[c] = acc[c] + in[source[k] + c] * weight[k];
            }
        }
        for (int c = 0; c < Channels; ++c) {
            out[x * Channels + c] = acc[c];
        }
    }
}

template <int Channels>
void shrink(const cv::Mat& source, cv::Mat& destination, const Taps& acrossTaps, const Taps& down) {
    const int width = destination.cols;
    const FixedTaps taps = fixedTaps(acrossTaps, Channels);
    const auto values = static_cast<std::size_t>(width) * Channels;
    std::vector<float> line(static_cast<std::size_t>(source.cols) * Channels);
    // Each input row's sums across serve every output row that takes it: the last two kept.
    std::vector<float> rows(values * 2);
    int held[2] = {-1, -1};
    std::vector<float> sum(values);
    for (int y = 0; y < destination.rows; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0F);
        for (int t = down.first[y]; t < down.first[y + 1]; ++t) {
            const int sy = down.source[t];
            const int slot = sy & 1;
            float* row = rows.data() + slot * values;
            if (held[slot] != sy) {
                held[slot] = sy;
                const std::uint8_t* in = source.ptr<std::uint8_t>(sy);
                for (std::size_t i = 0; i < line.size(); ++i) {
                    line[i] = static_cast<float>(in[i]);
                }
                acrossAny<Channels>(line.data(), taps, width, row);
            }
            const float beta = down.weight[t];
            for (std::size_t i = 0; i < values; ++i) {
                sum[i] = sum[i] + beta * row[i];
            }
        }
        auto* out = destination.ptr<std::uint8_t>(y);
        for (std::size_t i = 0; i < values; ++i) {
            out[i] = cv::saturate_cast<std::uint8_t>(sum[i]);
        }
    }
}

}  // namespace

void shrinkByArea(const cv::Mat& source, cv::Mat& destination, cv::Size size) {
    if (source.empty() || size.empty()) {
        cv::resize(source, destination, size, 0, 0, cv::INTER_AREA);
        return;
    }
    // The scales as cv::resize takes them: the inverse of the output's share of the input.
    const double scaleX = 1.0 / (static_cast<double>(size.width) / source.cols);
    const double scaleY = 1.0 / (static_cast<double>(size.height) / source.rows);
    const bool wholeFactors =
        std::abs(scaleX - static_cast<double>(std::lround(scaleX))) < DBL_EPSILON &&
        std::abs(scaleY - static_cast<double>(std::lround(scaleY))) < DBL_EPSILON;
    const int channels = source.channels();
    if (source.depth() != CV_8U || (channels != 3 && channels != 4) || scaleX < 1 || scaleY < 1 ||
        wholeFactors || source.data == destination.data) {
        cv::resize(source, destination, size, 0, 0, cv::INTER_AREA);
        return;
    }
    destination.create(size, source.type());
    const Taps across = areaTaps(source.cols, size.width, scaleX);
    const Taps down = areaTaps(source.rows, size.height, scaleY);
    if (channels == 3) {
        shrink<3>(source, destination, across, down);
    } else {
        shrink<4>(source, destination, across, down);
    }
}

}  // namespace vertavo
