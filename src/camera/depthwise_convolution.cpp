/*
 * Loads an ONNX network in which depth-wise 3x3 convolutions over narrow maps are summed by a
 * plain loop, while the other convolutions stay with OpenCV. The loader puts its own maker for
 * "Convolution" into OpenCV's layer factory, and that maker decides for each layer whether to wrap
 * OpenCV's layer. A wrapper takes shapes, strides and padding from the layer it wraps, chooses its
 * path in finalize, when the input's width is known, and follows that choice in forward.
 */
#include "camera/depthwise_convolution.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.hpp>

namespace vertavo {
namespace {

// OpenCV's fast depth-wise path takes maps at least this wide (16 plus the kernel's reach).
constexpr int kFastPathWidth = 18;

// A depth-wise 3x3 convolution (one filter per channel). Over narrow maps it sums directly;
// otherwise OpenCV's own layer, made from the same parameters, does the work.
class DepthwiseConvolution final : public cv::dnn::Layer {
  public:
    // The same params fill the base class's blobs, which sum reads as weights and bias.
    DepthwiseConvolution(const cv::dnn::LayerParams& params,
                         cv::Ptr<cv::dnn::BaseConvolutionLayer> opencv)
        : Layer(params), opencv_(std::move(opencv)) {}

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int requiredOutputs,
                         std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>& internals) const override {
        return opencv_->getMemoryShapes(inputs, requiredOutputs, outputs, internals);
    }

    void finalize(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs) override {
        opencv_->finalize(inputs, outputs);
        std::vector<cv::Mat> in;
        inputs.getMatVector(in);
        // Maps are batch, channel, height, width, so size[3] is the width: 17 columns are summed
        // directly, 18 go to OpenCV. An input that isn't 4-dimensional stays with OpenCV too.
        direct_ = !in.empty() && in[0].dims == 4 && in[0].size[3] < kFastPathWidth;
    }

    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
                 cv::OutputArrayOfArrays internals) override {
        if (!direct_) {
            opencv_->forward(inputs, outputs, internals);
            return;
        }
        // These are Mat headers sharing the network's buffers, so sum writes straight into the
        // output blob.
        std::vector<cv::Mat> in;
        std::vector<cv::Mat> out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        sum(in.at(0), out.at(0));
    }

  private:
    // Adds up one output row at a time, kernel row by kernel row. Rows are reached by pointer
    // steps of the width, so both maps must be continuous 32-bit floats.
    void sum(const cv::Mat& input, cv::Mat& output) const {
        const int batches = input.size[0];
        const int channels = input.size[1];
        const int height = input.size[2];
        const int width = input.size[3];
        const int outHeight = output.size[2];
        const int outWidth = output.size[3];
        const int sy = static_cast<int>(opencv_->strides[0]);
        const int sx = static_cast<int>(opencv_->strides[1]);
        const int dy = static_cast<int>(opencv_->dilations[0]);
        const int dx = static_cast<int>(opencv_->dilations[1]);
        const int top = static_cast<int>(opencv_->pads_begin[0]);
        const int left = static_cast<int>(opencv_->pads_begin[1]);
        const auto* weights = blobs[0].ptr<float>();
        const float* bias = blobs.size() > 1 ? blobs[1].ptr<float>() : nullptr;
        for (int n = 0; n < batches; ++n) {
            for (int c = 0; c < channels; ++c) {
                const float* plane = input.ptr<float>(n, c);
                float* result = output.ptr<float>(n, c);
                const float* w = weights + static_cast<std::ptrdiff_t>(c) * 9;
                const float b = bias != nullptr ? bias[c] : 0.0F;
                for (int oy = 0; oy < outHeight; ++oy) {
                    float* row = result + static_cast<std::ptrdiff_t>(oy) * outWidth;
                    // The row starts at the bias because the kernel rows below only add to it; one
                    // that falls in the padding leaves it unchanged.
                    std::fill(row, row + outWidth, b);
                    for (int ky = 0; ky < 3; ++ky) {
                        const int iy = oy * sy - top + ky * dy;
                        if (iy < 0 || iy >= height) {
                            continue;  // in the zero padding
                        }
                        const float* source = plane + static_cast<std::ptrdiff_t>(iy) * width;
                        const float* k = w + static_cast<std::ptrdiff_t>(ky) * 3;
                        // Width 1 takes the general loop, since the edge sums read source[1] and
                        // source[width - 2].
                        if (sx == 1 && dx == 1 && left == 1 && outWidth == width && width >= 2) {
                            // The usual case, in one pass the compiler vectorises: the three
                            // taps of the row, the edges reading zeros beyond the map.
                            row[0] += source[0] * k[1] + source[1] * k[2];
                            for (int ox = 1; ox < width - 1; ++ox) {
                                row[ox] += source[ox - 1] * k[0] + source[ox] * k[1] +
                                           source[ox + 1] * k[2];
                            }
                            row[width - 1] += source[width - 2] * k[0] + source[width - 1] * k[1];
                            continue;
                        }
                        for (int kx = 0; kx < 3; ++kx) {
                            const float weight = k[kx];
                            // With stride 2, left padding 1 and width 8 (4 outputs), the first tap
                            // has shift -1 and runs from output 1 to 3, reading columns 1, 3 and
                            // 5.
                            const int shift = kx * dx - left;
                            // The outputs whose input column lies inside the map.
                            const int from = std::max(0, (-shift + sx - 1) / sx);
                            const int to = std::min(outWidth, (width - 1 - shift) / sx + 1);
                            for (int ox = from; ox < to; ++ox) {
                                row[ox] += source[ox * sx + shift] * weight;
                            }
                        }
                    }
                }
            }
        }
    }

    cv::Ptr<cv::dnn::BaseConvolutionLayer> opencv_;
    bool direct_ = false;
};

// Makes every convolution of the model: ours for a depth-wise 3x3 one, OpenCV's otherwise.
cv::Ptr<cv::dnn::Layer> makeConvolution(cv::dnn::LayerParams& params) {
    cv::Ptr<cv::dnn::BaseConvolutionLayer> opencv = cv::dnn::ConvolutionLayer::create(params);
    const int groups = params.get<int>("group", 1);
    // As many weights as groups times 9 means each filter sees a single input channel: 32 groups
    // need 288. A named padding mode is left to OpenCV because sum uses the explicit pads.
    const bool depthwise =
        groups > 1 && groups == opencv->numOutput && opencv->kernel_size.size() == 2 &&
        opencv->kernel_size[0] == 3 && opencv->kernel_size[1] == 3 && opencv->padMode.empty() &&
        !params.blobs.empty() && params.blobs[0].total() == static_cast<std::size_t>(groups) * 9;
    if (!depthwise) {
        return opencv;
    }
    return cv::makePtr<DepthwiseConvolution>(params, opencv);
}

}  // namespace

cv::dnn::Net readNetWithDirectDepthwise(const std::string& onnxFile) {
    // The layer factory is the process's: our maker stands in only while this net's layers are
    // made, which is when they are first asked for.
    static std::mutex loading;
    const std::lock_guard lock(loading);
    cv::dnn::LayerFactory::registerLayer("Convolution", makeConvolution);
    // Declared after the lock, so the maker is removed before the mutex is released, also on an
    // early return or an exception.
    struct Restore {
        ~Restore() { cv::dnn::LayerFactory::unregisterLayer("Convolution"); }
    } restore;
    cv::dnn::Net net = cv::dnn::readNetFromONNX(onnxFile);
    if (net.empty()) {
        return net;
    }
    // sum needs float maps in ordinary memory, hence OpenCV's own backend on the CPU.
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    // Asking for each layer makes it now; left until the first forward, it would be made after
    // Restore had run and be OpenCV's own.
    for (const cv::String& layer : net.getLayerNames()) {
        (void)net.getLayer(layer);
    }
    return net;
}

}  // namespace vertavo
