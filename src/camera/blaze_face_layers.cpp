#include "camera/blaze_face_layers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.hpp>

#include "camera/blaze_face_kernels.h"

namespace vertavo {
namespace {

using cv::dnn::MatShape;

// OpenCV's fast depth-wise path takes maps at least this wide (16 plus the kernel's reach).
constexpr int kFastPathWidth = 18;

bool isPlainRelu(const cv::Ptr<cv::dnn::ActivationLayer>& layer) {
    const cv::Ptr<cv::dnn::ReLULayer> relu = layer.dynamicCast<cv::dnn::ReLULayer>();
    return relu && relu->negativeSlope == 0.0F;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isFloatTensor(const cv::Mat& m, int dims) {
    return m.dims == dims && m.type() == CV_32F;
}

// Whether both of a 2-D parameter's values (kernel size, strides, pads) are `value`.
bool are(const std::vector<std::size_t>& values, std::size_t value) {
    return values.size() == 2 &&
           std::all_of(values.begin(), values.end(), [&](std::size_t v) { return v == value; });
}

// A layer of ours in the place of OpenCV's own of the same parameters, which it keeps: for the
// shapes, and for the work whenever the inputs are not what ours computes.
class OwnLayer : public cv::dnn::Layer {
  public:
    OwnLayer(const cv::dnn::LayerParams& params, cv::Ptr<cv::dnn::Layer> opencv)
        : Layer(params), opencv_(std::move(opencv)), opencvType_(params.type) {
        nameWorker();
    }

    bool getMemoryShapes(const std::vector<MatShape>& inputs, int requiredOutputs,
                         std::vector<MatShape>& outputs,
                         std::vector<MatShape>& internals) const override {
        return opencv_->getMemoryShapes(inputs, requiredOutputs, outputs, internals);
    }

    bool updateMemoryShapes(const std::vector<MatShape>& inputs) override {
        return opencv_->updateMemoryShapes(inputs);
    }

    int64 getFLOPS(const std::vector<MatShape>& inputs,
                   const std::vector<MatShape>& outputs) const override {
        return opencv_->getFLOPS(inputs, outputs);
    }

    // OpenCV finalizes every layer before it fuses any, so the choice is made by the time an
    // activation is offered.
    void finalize(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs) override {
        opencv_->finalize(inputs, outputs);
        std::vector<cv::Mat> in;
        std::vector<cv::Mat> out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        ours_ = !opencvActivates_ && computes(in, out);
        nameWorker();
    }

    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
                 cv::OutputArrayOfArrays internals) override {
        if (!ours_) {
            opencv_->forward(inputs, outputs, internals);
            return;
        }
        std::vector<cv::Mat> in;
        std::vector<cv::Mat> out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        compute(in, out, relu_);
    }

    // A ReLU that follows is ours to apply when we do the work and take one; anything else goes
    // to OpenCV's layer, and with it the work. An empty layer clears the fusion before the net
    // is set up again.
    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override {
        if (layer.empty()) {
            relu_ = false;
            opencvActivates_ = false;
            return opencv_->setActivation(layer);
        }
        if (ours_ && takesRelu() && !relu_ && isPlainRelu(layer)) {
            relu_ = true;
            return true;
        }
        if (relu_ || !opencv_->setActivation(layer)) {
            return false;
        }
        opencvActivates_ = true;
        ours_ = false;
        nameWorker();
        return true;
    }

    // Batch norms and scales fold only into OpenCV's layer, when it does the work.
    bool tryFuse(cv::Ptr<cv::dnn::Layer>& top) override { return !ours_ && opencv_->tryFuse(top); }

  protected:
    // Whether ours computes the layer for these inputs and outputs (OpenCV's layer is finalized).
    [[nodiscard]] virtual bool computes(const std::vector<cv::Mat>& in,
                                        const std::vector<cv::Mat>& out) const = 0;
    virtual void compute(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out, bool relu) = 0;
    [[nodiscard]] virtual bool takesRelu() const { return false; }

  private:
    // The type names who does the work, for profiles; never OpenCV's own name, which its
    // fusions in later versions take to mean its own class.
    void nameWorker() { type = opencvType_ + (ours_ ? " (ours)" : " (OpenCV's)"); }

    cv::Ptr<cv::dnn::Layer> opencv_;
    cv::String opencvType_;
    bool ours_ = false;
    bool relu_ = false;
    bool opencvActivates_ = false;
};

// The convolutions read their parameters from OpenCV's layer and their weights as the model
// holds them: [output][input per group][height][width].
class OwnConvolution : public OwnLayer {
  public:
    OwnConvolution(const cv::dnn::LayerParams& params,
                   const cv::Ptr<cv::dnn::BaseConvolutionLayer>& opencv)
        : OwnLayer(params, opencv), convolution_(opencv.get()) {
        bias_.assign(static_cast<std::size_t>(convolution_->numOutput), 0.0F);
        if (blobs.size() > 1) {
            const cv::Mat b = blobs[1];
            std::copy_n(b.ptr<float>(), std::min(bias_.size(), b.total()), bias_.begin());
        }
    }

  protected:
    [[nodiscard]] const cv::dnn::BaseConvolutionLayer& parameters() const { return *convolution_; }
    [[nodiscard]] const float* weights() const { return blobs[0].ptr<float>(); }
    [[nodiscard]] int inputChannels() const { return blobs[0].size[1]; }
    [[nodiscard]] const std::vector<float>& bias() const { return bias_; }

    // One input and one output of the shapes ours makes, output planes of `height` x `width`.
    [[nodiscard]] bool oneInOneOut(const std::vector<cv::Mat>& in, const std::vector<cv::Mat>& out,
                                   int height, int width) const {
        return in.size() == 1 && out.size() == 1 && isFloatTensor(in[0], 4) &&
               in[0].isContinuous() && in[0].size[1] == inputChannels() &&
               isFloatTensor(out[0], 4) && out[0].size[0] == in[0].size[0] &&
               out[0].size[1] == parameters().numOutput && out[0].size[2] == height &&
               out[0].size[3] == width;
    }

    [[nodiscard]] bool unpadded() const {
        const auto zero = [](const std::vector<std::size_t>& pads) {
            return std::all_of(pads.begin(), pads.end(), [](std::size_t p) { return p == 0; });
        };
        return zero(parameters().pads_begin) && zero(parameters().pads_end);
    }

  private:
    // OpenCV's layer, which the base keeps alive.
    const cv::dnn::BaseConvolutionLayer* convolution_;
    std::vector<float> bias_;
};

// A 1x1 convolution, stride 1, one group: a small matrix product per image, which OpenCV 4.6
// runs at a fraction of what the core can do on these channel counts.
class PointwiseConvolution final : public OwnConvolution {
  public:
    using OwnConvolution::OwnConvolution;

  protected:
    [[nodiscard]] bool computes(const std::vector<cv::Mat>& in,
                                const std::vector<cv::Mat>& out) const override {
        return !in.empty() && in[0].dims == 4 &&
               oneInOneOut(in, out, in[0].size[2], in[0].size[3]) && unpadded();
    }

    void compute(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out, bool relu) override {
        const cv::Mat& input = in[0];
        cv::Mat& output = out[0];
        const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(input.size[2]) * input.size[3];
        for (int n = 0; n < input.size[0]; ++n) {
            kernels::pointwiseConvolution(
                input.ptr<float>(n), static_cast<std::ptrdiff_t>(input.step[1] / sizeof(float)),
                inputChannels(), pixels, weights(), bias().data(), parameters().numOutput, relu,
                output.ptr<float>(n), static_cast<std::ptrdiff_t>(output.step[1] / sizeof(float)));
        }
    }

    [[nodiscard]] bool takesRelu() const override { return true; }
};

// The first convolution of both models: 5x5 at stride 2 over the padded picture's three colours,
// the costliest single layer of either in OpenCV 4.6.
class Strided5x5Convolution final : public OwnConvolution {
  public:
    using OwnConvolution::OwnConvolution;

  protected:
    [[nodiscard]] bool computes(const std::vector<cv::Mat>& in,
                                const std::vector<cv::Mat>& out) const override {
        if (in.empty() || in[0].dims != 4 || in[0].size[2] < 5 || in[0].size[3] < 5) {
            return false;
        }
        return oneInOneOut(in, out, (in[0].size[2] - 5) / 2 + 1, (in[0].size[3] - 5) / 2 + 1) &&
               unpadded();
    }

    void compute(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out, bool relu) override {
        const cv::Mat& input = in[0];
        cv::Mat& output = out[0];
        for (int n = 0; n < input.size[0]; ++n) {
            kernels::strided5x5Convolution(
                input.ptr<float>(n), static_cast<std::ptrdiff_t>(input.step[1] / sizeof(float)),
                inputChannels(), input.size[2], input.size[3], weights(), bias().data(),
                parameters().numOutput, relu, output.ptr<float>(n),
                static_cast<std::ptrdiff_t>(output.step[1] / sizeof(float)), output.size[2],
                output.size[3]);
        }
    }

    [[nodiscard]] bool takesRelu() const override { return true; }
};

// A depth-wise 3x3 convolution (one filter per channel). OpenCV 4.6 runs one over a map
// narrower than 18 pixels on its general path, a matrix product per channel, which cost the
// models a third of their time (their 16x16 and 8x8 stages); ours sums directly there, and
// over wider maps too at stride 1 and 2, quicker than OpenCV's fast path.
class DepthwiseConvolution final : public OwnConvolution {
  public:
    using OwnConvolution::OwnConvolution;

  protected:
    [[nodiscard]] bool computes(const std::vector<cv::Mat>& in,
                                const std::vector<cv::Mat>& out) const override {
        return in.size() == 1 && out.size() == 1 && isFloatTensor(in[0], 4) &&
               isFloatTensor(out[0], 4) && in[0].size[1] == parameters().numOutput &&
               out[0].size[1] == in[0].size[1] &&
               (usual(in[0], out[0]) || halving() || in[0].size[3] < kFastPathWidth);
    }

    // Stride 1 inside one row and column of zeros, the models' usual kind, which ours sums in
    // vectors at any width; any other but `halving` only over narrow maps, one tap at a time.
    [[nodiscard]] bool usual(const cv::Mat& input, const cv::Mat& output) const {
        const auto& p = parameters();
        return are(p.strides, 1) && are(p.dilations, 1) && are(p.pads_begin, 1) &&
               output.size[2] == input.size[2] && output.size[3] == input.size[3] &&
               input.size[3] >= 2;
    }

    // Stride 2 without dilation, the models' other kind, which ours sums in vectors at any
    // width: zeros before the map as the pads say, and after it as far as the output reaches.
    [[nodiscard]] bool halving() const {
        const auto& p = parameters();
        return are(p.strides, 2) && are(p.dilations, 1) && p.pads_begin.size() == 2;
    }

    void compute(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out,
                 bool /*relu*/) override {
        const cv::Mat& input = in[0];
        cv::Mat& output = out[0];
        const int batches = input.size[0];
        const int channels = input.size[1];
        const int height = input.size[2];
        const int width = input.size[3];
        const int outHeight = output.size[2];
        const int outWidth = output.size[3];
        const int sy = static_cast<int>(parameters().strides[0]);
        const int sx = static_cast<int>(parameters().strides[1]);
        const int dy = static_cast<int>(parameters().dilations[0]);
        const int dx = static_cast<int>(parameters().dilations[1]);
        const int top = static_cast<int>(parameters().pads_begin[0]);
        const int left = static_cast<int>(parameters().pads_begin[1]);
        const bool vectors = usual(input, output);
        const bool halves = !vectors && halving();
        for (int n = 0; n < batches; ++n) {
            for (int c = 0; c < channels; ++c) {
                const float* plane = input.ptr<float>(n, c);
                float* result = output.ptr<float>(n, c);
                const float* w = weights() + static_cast<std::ptrdiff_t>(c) * 9;
                const float b = bias()[c];
                if (vectors) {
                    kernels::depthwise3x3(plane, height, width, w, b, result);
                    continue;
                }
                if (halves) {
                    kernels::depthwise3x3Stride2(plane, height, width, top, left, w, b, result,
                                                 outHeight, outWidth);
                    continue;
                }
                for (int oy = 0; oy < outHeight; ++oy) {
                    float* row = result + static_cast<std::ptrdiff_t>(oy) * outWidth;
                    std::fill(row, row + outWidth, b);
                    for (int ky = 0; ky < 3; ++ky) {
                        const int iy = oy * sy - top + ky * dy;
                        if (iy < 0 || iy >= height) {
                            continue;  // in the zero padding
                        }
                        const float* source = plane + static_cast<std::ptrdiff_t>(iy) * width;
                        const float* k = w + static_cast<std::ptrdiff_t>(ky) * 3;
                        for (int kx = 0; kx < 3; ++kx) {
                            const float weight = k[kx];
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
};

// Visits a 4-D tensor's rows (the last dimension), which are contiguous even where the tensor
// is a view into another layer's output (OpenCV writes a concatenation's inputs in place).
template <typename Visit>
void forEachRow(const cv::Mat& tensor, Visit visit) {
    for (int n = 0; n < tensor.size[0]; ++n) {
        for (int c = 0; c < tensor.size[1]; ++c) {
            for (int y = 0; y < tensor.size[2]; ++y) {
                visit(n, c, y);
            }
        }
    }
}

// The residual sum of two maps of one shape, and the ReLU after it, in one pass: OpenCV 4.6's
// layer took several times what reading two maps and writing one costs.
class ResidualSum final : public OwnLayer {
  public:
    using OwnLayer::OwnLayer;

  protected:
    [[nodiscard]] bool computes(const std::vector<cv::Mat>& in,
                                const std::vector<cv::Mat>& out) const override {
        return in.size() == 2 && out.size() == 1 && isFloatTensor(in[0], 4) &&
               isFloatTensor(in[1], 4) && isFloatTensor(out[0], 4) && in[0].size == out[0].size &&
               in[1].size == out[0].size;
    }

    void compute(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out, bool relu) override {
        const cv::Mat& a = in[0];
        const cv::Mat& b = in[1];
        cv::Mat& sum = out[0];
        if (a.isContinuous() && b.isContinuous() && sum.isContinuous()) {
            kernels::sum(a.ptr<float>(), b.ptr<float>(), sum.ptr<float>(),
                         static_cast<std::ptrdiff_t>(sum.total()), relu);
            return;
        }
        const int width = sum.size[3];
        forEachRow(sum, [&](int n, int c, int y) {
            kernels::sum(a.ptr<float>(n, c, y), b.ptr<float>(n, c, y), sum.ptr<float>(n, c, y),
                         width, relu);
        });
    }

    [[nodiscard]] bool takesRelu() const override { return true; }
};

// 2x2 max pooling at stride 2 without padding, halving a map (its odd last row or column left
// out, as OpenCV does without ceil mode).
class PairMaxPooling final : public OwnLayer {
  public:
    PairMaxPooling(const cv::dnn::LayerParams& params, const cv::Ptr<cv::dnn::PoolingLayer>& opencv)
        : OwnLayer(params, opencv), pooling_(opencv.get()) {}

  protected:
    [[nodiscard]] bool computes(const std::vector<cv::Mat>& in,
                                const std::vector<cv::Mat>& out) const override {
        const auto zero = [](const std::vector<std::size_t>& pads) {
            return std::all_of(pads.begin(), pads.end(), [](std::size_t p) { return p == 0; });
        };
        return in.size() == 1 && out.size() == 1 && isFloatTensor(in[0], 4) &&
               isFloatTensor(out[0], 4) && zero(pooling_->pads_begin) && zero(pooling_->pads_end) &&
               out[0].size[0] == in[0].size[0] && out[0].size[1] == in[0].size[1] &&
               out[0].size[2] == in[0].size[2] / 2 && out[0].size[3] == in[0].size[3] / 2;
    }

    void compute(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out,
                 bool /*relu*/) override {
        const cv::Mat& input = in[0];
        cv::Mat& output = out[0];
        const int width = output.size[3];
        forEachRow(output, [&](int n, int c, int y) {
            kernels::pairMaximumRow(input.ptr<float>(n, c, 2 * y),
                                    input.ptr<float>(n, c, 2 * y + 1), output.ptr<float>(n, c, y),
                                    width);
        });
    }

  private:
    const cv::dnn::PoolingLayer* pooling_;
};

// Zeros around the rows and columns of a map: OpenCV 4.6 pads plane by plane through a general
// border routine.
class ZeroPadding final : public OwnLayer {
  public:
    // Rows before and after, columns before and after.
    ZeroPadding(const cv::dnn::LayerParams& params, cv::Ptr<cv::dnn::Layer> opencv,
                std::array<int, 4> pads)
        : OwnLayer(params, std::move(opencv)), pads_(pads) {}

  protected:
    [[nodiscard]] bool computes(const std::vector<cv::Mat>& in,
                                const std::vector<cv::Mat>& out) const override {
        return in.size() == 1 && out.size() == 1 && isFloatTensor(in[0], 4) &&
               isFloatTensor(out[0], 4) && out[0].size[0] == in[0].size[0] &&
               out[0].size[1] == in[0].size[1] &&
               out[0].size[2] == in[0].size[2] + pads_[0] + pads_[1] &&
               out[0].size[3] == in[0].size[3] + pads_[2] + pads_[3];
    }

    void compute(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out,
                 bool /*relu*/) override {
        const cv::Mat& input = in[0];
        cv::Mat& output = out[0];
        const int height = input.size[2];
        const int width = input.size[3];
        const int outWidth = output.size[3];
        forEachRow(output, [&](int n, int c, int y) {
            float* row = output.ptr<float>(n, c, y);
            const int source = y - pads_[0];
            if (source < 0 || source >= height) {
                std::fill(row, row + outWidth, 0.0F);
                return;
            }
            std::fill(row, row + pads_[2], 0.0F);
            std::memcpy(row + pads_[2], input.ptr<float>(n, c, source),
                        static_cast<std::size_t>(width) * sizeof(float));
            std::fill(row + pads_[2] + width, row + outWidth, 0.0F);
        });
    }

  private:
    std::array<int, 4> pads_;
};

bool hasWeights(const cv::dnn::LayerParams& params, std::size_t count) {
    return !params.blobs.empty() && params.blobs[0].dims == 4 && params.blobs[0].type() == CV_32F &&
           params.blobs[0].isContinuous() && params.blobs[0].total() == count &&
           (params.blobs.size() < 2 || params.blobs[1].type() == CV_32F);
}

// Makes every convolution of the model: ours for the kinds above, OpenCV's otherwise.
cv::Ptr<cv::dnn::Layer> makeConvolution(cv::dnn::LayerParams& params) {
    cv::Ptr<cv::dnn::BaseConvolutionLayer> opencv = cv::dnn::ConvolutionLayer::create(params);
    const int groups = params.get<int>("group", 1);
    const auto& kernel = opencv->kernel_size;
    if (!opencv->padMode.empty() || params.blobs.empty() || !are(opencv->dilations, 1)) {
        return opencv;
    }
    const auto outputs = static_cast<std::size_t>(opencv->numOutput);
    const auto inputs =
        static_cast<std::size_t>(params.blobs[0].dims == 4 ? params.blobs[0].size[1] : 0);
    if (groups == 1 && are(kernel, 1) && are(opencv->strides, 1) &&
        hasWeights(params, outputs * inputs)) {
        return cv::makePtr<PointwiseConvolution>(params, opencv);
    }
    if (groups == 1 && are(kernel, 5) && are(opencv->strides, 2) &&
        hasWeights(params, outputs * inputs * 25)) {
        return cv::makePtr<Strided5x5Convolution>(params, opencv);
    }
    if (groups > 1 && groups == opencv->numOutput && are(kernel, 3) &&
        hasWeights(params, outputs * 9)) {
        return cv::makePtr<DepthwiseConvolution>(params, opencv);
    }
    return opencv;
}

// The sum of exactly two inputs without coefficients; OpenCV's layer for any other eltwise.
cv::Ptr<cv::dnn::Layer> makeEltwise(cv::dnn::LayerParams& params) {
    cv::Ptr<cv::dnn::Layer> opencv = cv::dnn::EltwiseLayer::create(params);
    const std::string operation = lowerCase(params.get<cv::String>("operation", "sum"));
    const bool plainSum = operation == "sum" && !params.has("coeff") &&
                          params.get<cv::String>("output_channels_mode", "same") == "same";
    if (!plainSum) {
        return opencv;
    }
    return cv::makePtr<ResidualSum>(params, opencv);
}

cv::Ptr<cv::dnn::Layer> makePooling(cv::dnn::LayerParams& params) {
    cv::Ptr<cv::dnn::PoolingLayer> opencv = cv::dnn::PoolingLayer::create(params);
    const bool pairMax = lowerCase(params.get<cv::String>("pool", "max")) == "max" &&
                         !opencv->globalPooling && are(opencv->kernel_size, 2) &&
                         are(opencv->strides, 2) && opencv->padMode.empty();
    if (!pairMax) {
        return opencv;
    }
    return cv::makePtr<PairMaxPooling>(params, opencv);
}

// Zero padding of a 4-D map's rows and columns only; the paddings come as (before, after) per
// dimension.
cv::Ptr<cv::dnn::Layer> makePadding(cv::dnn::LayerParams& params) {
    cv::Ptr<cv::dnn::Layer> opencv = cv::dnn::PaddingLayer::create(params);
    if (params.get<cv::String>("type", "constant") != "constant" ||
        params.get<float>("value", 0.0F) != 0.0F || params.get<int>("input_dims", -1) != -1 ||
        !params.has("paddings")) {
        return opencv;
    }
    const cv::dnn::DictValue& paddings = params.get("paddings");
    if (paddings.size() != 8) {
        return opencv;
    }
    std::array<int, 8> p{};
    for (int i = 0; i < 8; ++i) {
        p[i] = paddings.get<int>(i);
    }
    if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0 ||
        std::any_of(p.begin() + 4, p.end(), [](int v) { return v < 0; })) {
        return opencv;
    }
    return cv::makePtr<ZeroPadding>(params, opencv, std::array<int, 4>{p[4], p[5], p[6], p[7]});
}

// Our maker for one layer type, registered for as long as it lives.
class StandIn {
  public:
    StandIn(const char* type, cv::dnn::LayerFactory::Constructor maker) : type_(type) {
        cv::dnn::LayerFactory::registerLayer(type_, maker);
    }
    ~StandIn() { cv::dnn::LayerFactory::unregisterLayer(type_); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

  private:
    cv::String type_;
};

}  // namespace

cv::dnn::Net makeNetWithOwnLayers(const std::function<cv::dnn::Net()>& make) {
    // The layer factory is the process's: our makers stand in only while this net's layers are
    // made, which is when they are first asked for. Unregistering gives OpenCV's makers back.
    static std::mutex loading;
    const std::lock_guard lock(loading);
    const StandIn convolution("Convolution", makeConvolution);
    const StandIn eltwise("Eltwise", makeEltwise);
    const StandIn pooling("Pooling", makePooling);
    const StandIn padding("Padding", makePadding);
    cv::dnn::Net net = make();
    if (net.empty()) {
        return net;
    }
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    for (const cv::String& layer : net.getLayerNames()) {
        (void)net.getLayer(layer);
    }
    return net;
}

cv::dnn::Net readNetWithOwnLayers(const std::string& onnxFile) {
    return makeNetWithOwnLayers([&] { return cv::dnn::readNetFromONNX(onnxFile); });
}

}  // namespace vertavo
