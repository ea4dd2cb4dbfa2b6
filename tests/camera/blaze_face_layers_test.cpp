/*
 * Runs the same networks twice, once with the project's own layers in place of some of OpenCV's
 * and once with OpenCV's alone, and compares the outputs. One test does this with two face models
 * read from disk, another with a table of small nets built from a single layer. A layer's type
 * string, ending in " (ours)" or not, tells which implementation took the work, so a silent
 * fallback to OpenCV fails a test just as a wrong number does. The last test checks that a net
 * built after the loading helpers have returned or thrown gets OpenCV's layers again.
 */
#include "camera/blaze_face_layers.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "camera/blaze_face_detector.h"
#include "camera/blaze_face_kernels.h"
#include "support/face_sequence.h"
#include "support/model_comparison.h"

namespace vertavo {
namespace {

using testing::relativeDifference;
constexpr double kTolerance = testing::kModelTolerance;

bool endsWith(const std::string& text, const std::string& end) {
    // The size check comes first because the subtraction is unsigned and would wrap for a short
    // text. With the end " (ours)", 7 characters, "Eltwise" is compared from 0 and fails, while
    // "Eltwise (ours)" is compared from 7 and matches.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Takes the generator by reference, so successive calls go on through one sequence and give
// different tensors, while a fixed seed in the caller keeps each run repeatable.
cv::Mat randomTensor(const std::vector<int>& shape, cv::RNG& rng) {
    cv::Mat m(static_cast<int>(shape.size()), shape.data(), CV_32F);
    rng.fill(m, cv::RNG::UNIFORM, -1.0, 1.0);
    return m;
}

// The model's input for a photo: squeezed to the square, RGB, scaled to [-1, 1], NHWC.
cv::Mat photoInput(const std::string& photo, int side) {
    cv::Mat scaled;
    // A byte v becomes v / 127.5 - 1, so 0 gives -1 and 255 gives 1.
    testing::photoPicture(photo, side).convertTo(scaled, CV_32FC3, 1.0 / 127.5, -1.0);
    const std::array<int, 4> shape{1, side, side, 3};
    // The four-dimensional Mat only borrows the pixels of `scaled`, which are freed on return;
    // clone gives the result its own copy.
    return cv::Mat(4, shape.data(), CV_32F, scaled.data).clone();
}

class BlazeFaceLayers : public testing::WithEachKernelChoice {};
// Each TEST_P below runs once per entry of kEachKernelSet. The plain TEST at the end needs a suite
// name of its own, because GoogleTest wants one fixture class per suite.
INSTANTIATE_TEST_SUITE_P(Kernels, BlazeFaceLayers, testing::kEachKernelSet,
                         testing::kernelChoiceName);

// Both models give OpenCV's own outputs with our layers, on noise and on real faces, and every
// residual sum, pooling and padding of theirs, and convolutions among them, are ours.
TEST_P(BlazeFaceLayers, BothModelsComputeWhatOpenCvComputes) {
    for (const auto& [file, side] : {std::pair{BlazeFaceDetector::frontModelFileName, 128},
                                     std::pair{BlazeFaceDetector::modelFileName, 256}}) {
        const std::string path =
            (std::filesystem::path(VERTAVO_SHARE_DIR) / "models" / file).string();
        if (!std::filesystem::exists(path)) {
            // GTEST_SKIP returns from the whole test body, so the first model file that is absent
            // ends the loop as well.
            GTEST_SKIP() << "no model " << path << " (run scripts/setup)";
        }
        cv::dnn::Net ours = readNetWithOwnLayers(path);
        cv::dnn::Net opencv = cv::dnn::readNetFromONNX(path);
        // Pins the reference net to OpenCV's own backend, whatever default the library was built
        // with.
        opencv.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        // The output names come from the reference net and are passed to both forward calls, so
        // a[i] and b[i] are the same output whatever order either net would list them in.
        const std::vector<cv::String> names = opencv.getUnconnectedOutLayersNames();
        cv::RNG rng(5);
        const std::vector<int> shape{1, side, side, 3};
        const std::vector<std::pair<std::string, cv::Mat>> inputs{
            {"noise", randomTensor(shape, rng)},
            {"more noise", randomTensor(shape, rng)},
            {"astronaut", photoInput("astronaut.png", side)},
            {"grace_hopper", photoInput("grace_hopper.jpg", side)}};
        for (const auto& [what, input] : inputs) {
            std::vector<cv::Mat> a;
            std::vector<cv::Mat> b;
            ours.setInput(input);
            ours.forward(a, names);
            opencv.setInput(input);
            opencv.forward(b, names);
            // Fatal, because the loop below indexes b by the size of a.
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_LT(relativeDifference(a[i], b[i]), kTolerance)
                    << file << ", " << what << ", output " << names[i];
            }
        }
        int ownConvolutions = 0;
        for (const cv::String& name : ours.getLayerNames()) {
            const std::string type = ours.getLayer(ours.getLayerId(name))->type;
            for (const char* kind : {"Eltwise", "Pooling", "Padding"}) {
                // rfind with position 0 can only match at the start, so this asks whether the type
                // begins with the kind. Both "Pooling" and "Pooling (ours)" get through, and only
                // the second passes the check.
                if (type.rfind(kind, 0) == 0) {
                    EXPECT_EQ(type, std::string(kind) + " (ours)") << file << " " << name;
                }
            }
            // Convolutions are counted rather than each required to be ours, since some kinds are
            // left to OpenCV; one per model is enough to pass.
            ownConvolutions += type == "Convolution (ours)" ? 1 : 0;
        }
        EXPECT_GT(ownConvolutions, 0) << file;
    }
}

cv::dnn::DictValue ints(std::initializer_list<int> values) {
    const std::vector<int> v(values);
    // arrayInt copies the values into the DictValue, so the local vector may go out of scope.
    return cv::dnn::DictValue::arrayInt(v.data(), static_cast<int>(v.size()));
}

// A layer's type and parameters.
struct Layer {
    const char* type;
    cv::dnn::LayerParams params;
};

// A convolution as the ONNX importer gives it, with weights [out][in / group][k][k] and a bias
// when asked.
Layer convolution(int inputs, int outputs, int kernel, int stride, int pad, int groups = 1,
                  bool bias = true) {
    cv::dnn::LayerParams p;
    p.set("kernel_size", ints({kernel, kernel}));
    p.set("stride", ints({stride, stride}));
    p.set("pad", ints({pad, pad, pad, pad}));
    p.set("dilation", ints({1, 1}));
    p.set("group", groups);
    p.set("num_output", outputs);
    // The seed follows from the shape, so a given convolution has the same weights in every run: 7
    // outputs with a 1x1 kernel give 7 * 31 + 1 = 218.
    cv::RNG rng(outputs * 31 + kernel);
    // Each output sees only the inputs of its group. Depth-wise with 6 channels in 6 groups gives
    // [6, 1, 3, 3]; 4 channels in 2 groups with a 1x1 kernel give [4, 2, 1, 1].
    const std::array<int, 4> shape{outputs, inputs / groups, kernel, kernel};
    cv::Mat weights(4, shape.data(), CV_32F);
    rng.fill(weights, cv::RNG::UNIFORM, -0.5, 0.5);
    p.blobs.push_back(weights);
    if (bias) {
        cv::Mat b(1, outputs, CV_32F);
        rng.fill(b, cv::RNG::UNIFORM, -0.5, 0.5);
        p.blobs.push_back(b);
    }
    return {"Convolution", p};
}

Layer pooling(const char* kind, int kernel, int stride, int pad, bool ceil = false) {
    cv::dnn::LayerParams p;
    p.set("pool", kind);
    p.set("kernel_size", ints({kernel, kernel}));
    p.set("stride", ints({stride, stride}));
    p.set("pad", ints({pad, pad, pad, pad}));
    // Decides what happens to a leftover row or column. A 7x9 picture under 2x2 at stride 2 gives
    // 3x4 when rounding down and 4x5 in ceil mode.
    p.set("ceil_mode", ceil ? 1 : 0);
    return {"Pooling", p};
}

Layer padding(std::initializer_list<int> paddings, float value = 0.0F,
              const char* type = "constant") {
    cv::dnn::LayerParams p;
    // The values are pairs of before and after, one pair per dimension in NCHW order. {0, 0, 0, 0,
    // 1, 2, 3, 0} on 2x2x5x6 adds 1 + 2 rows and 3 + 0 columns, giving 2x2x8x9.
    p.set("paddings", ints(paddings));
    p.set("value", value);
    p.set("type", type);
    return {"Padding", p};
}

Layer eltwise(const char* operation, bool coefficients = false) {
    cv::dnn::LayerParams p;
    p.set("operation", operation);
    if (coefficients) {
        // Makes the sum 0.5 * a + 2 * b, so a layer that ignored the coefficients would give
        // visibly different numbers.
        const std::array<double, 2> c{0.5, 2.0};
        p.set("coeff", cv::dnn::DictValue::arrayReal(c.data(), 2));
    }
    return {"Eltwise", p};
}

// One layer over one or more inputs, and a layer after it when `after` names one: an activation,
// or an identity that asks for the first output only.
struct LayerCase {
    const char* what;
    Layer layer;
    // One shape per input of the layer; the net gets as many inputs, named "input0", "input1" and
    // so on.
    std::vector<std::vector<int>> inputs;
    const char* after;  // "", "ReLU", "LeakyReLU" or "Identity"
    bool ours;          // whether our layer does the work
};

cv::dnn::Net oneLayerNet(const LayerCase& c) {
    cv::dnn::Net net;
    std::vector<cv::String> names;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        names.push_back("input" + std::to_string(i));
    }
    net.setInputsNames(names);
    // A copy, because addLayer takes its parameters by non-const reference and the case is const.
    cv::dnn::LayerParams params = c.layer.params;
    const int id = net.addLayer("layer", c.layer.type, params);
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        // Layer 0 is the net's input layer, and its output i is the i-th named input. addLayer
        // makes no connections itself, unlike addLayerToPrev below.
        net.connect(0, static_cast<int>(i), id, static_cast<int>(i));
    }
    // As a std::string the comparisons below look at the text, not at the pointers.
    const std::string after = c.after;
    if (after == "ReLU" || after == "LeakyReLU") {
        cv::dnn::LayerParams relu;
        relu.set("negative_slope", after == "ReLU" ? 0.0 : 0.1);
        net.addLayerToPrev("after", "ReLU", relu);
    } else if (after == "Identity") {
        cv::dnn::LayerParams identity;
        net.addLayerToPrev("after", "Identity", identity);
    }
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    return net;
}

// Each layer of ours gives OpenCV's outputs on shapes unlike the models' (odd sizes, channel
// counts off the register blocks, two images, a fused activation), and any parameter or shape
// it does not handle is left to OpenCV's layer, which then does all the work.
TEST_P(BlazeFaceLayers, EachLayerComputesWhatOpenCvComputesOrLeavesItToOpenCv) {
    const std::vector<int> small{1, 3, 5, 7};
    // The last field is the expected owner, and neighbouring cases often differ in one property to
    // mark where our layers stop. The shapes aim at edges: 9 * 11 = 99 pixels is an odd count, and
    // with two columns and padding 1 every 3x3 window reaches into the padding.
    const std::vector<LayerCase> cases{
        {"1x1, 5 to 7, 99 pixels", convolution(5, 7, 1, 1, 0), {{2, 5, 9, 11}}, "", true},
        {"no bias, ReLU", convolution(9, 12, 1, 1, 0, 1, false), {{1, 9, 6, 20}}, "ReLU", true},
        {"1x1, leaky ReLU", convolution(6, 8, 1, 1, 0), {{1, 6, 8, 8}}, "LeakyReLU", false},
        {"1x1 at stride 2", convolution(4, 4, 1, 2, 0), {{1, 4, 8, 8}}, "", false},
        {"1x1 in groups", convolution(4, 4, 1, 1, 0, 2), {{1, 4, 8, 8}}, "", false},
        {"5x5/2, odd sizes, ReLU", convolution(3, 24, 5, 2, 0), {{1, 3, 19, 21}}, "ReLU", true},
        {"5x5/2 from 2 channels", convolution(2, 5, 5, 2, 0), {{2, 2, 40, 37}}, "", true},
        {"5x5/2 padded", convolution(3, 8, 5, 2, 2), {{1, 3, 16, 16}}, "", false},
        {"5x5 at stride 1", convolution(3, 8, 5, 1, 0), {{1, 3, 16, 16}}, "", false},
        {"depth-wise, narrow", convolution(6, 6, 3, 1, 1, 6), {{1, 6, 7, 9}}, "", true},
        {"depth-wise, two columns", convolution(3, 3, 3, 1, 1, 3), {{1, 3, 5, 2}}, "", true},
        {"depth-wise at stride 2", convolution(4, 4, 3, 2, 0, 4), {{2, 4, 9, 9}}, "", true},
        {"depth-wise, wide", convolution(4, 4, 3, 1, 1, 4), {{1, 4, 7, 37}}, "", true},
        {"depth-wise at stride 2, wide", convolution(4, 4, 3, 2, 0, 4), {{1, 4, 9, 41}}, "", true},
        {"depth-wise at stride 2, padded, wide",
         convolution(5, 5, 3, 2, 1, 5),
         {{1, 5, 12, 70}},
         "",
         true},
        {"depth-wise, ReLU", convolution(4, 4, 3, 1, 1, 4), {{1, 4, 8, 8}}, "ReLU", false},
        {"sum, ReLU", eltwise("sum"), {small, small}, "ReLU", true},
        {"sum of two images", eltwise("sum"), {{2, 3, 5, 7}, {2, 3, 5, 7}}, "", true},
        {"sum, leaky ReLU", eltwise("sum"), {small, small}, "LeakyReLU", false},
        {"sum of three", eltwise("sum"), {small, small, small}, "", false},
        {"weighted sum", eltwise("sum", true), {small, small}, "", false},
        {"product", eltwise("prod"), {small, small}, "", false},
        {"2x2 max", pooling("max", 2, 2, 0), {{1, 3, 8, 18}}, "Identity", true},
        {"2x2 max, odd sizes", pooling("max", 2, 2, 0), {{2, 3, 7, 9}}, "Identity", true},
        {"2x2 max and its indices", pooling("max", 2, 2, 0), {{1, 3, 8, 8}}, "", false},
        {"2x2 max, ceil mode", pooling("max", 2, 2, 0, true), {{1, 3, 7, 9}}, "Identity", false},
        {"2x2 max padded", pooling("max", 2, 2, 1), {{1, 3, 8, 8}}, "Identity", false},
        {"3x3 max", pooling("max", 3, 2, 0), {{1, 3, 9, 9}}, "Identity", false},
        {"2x2 average", pooling("ave", 2, 2, 0), {{1, 3, 8, 8}}, "Identity", false},
        {"zeros around", padding({0, 0, 0, 0, 1, 2, 3, 0}), {{2, 2, 5, 6}}, "", true},
        {"ones around", padding({0, 0, 0, 0, 1, 1, 1, 1}, 1.0F), {small}, "", false},
        {"zero channels", padding({0, 0, 1, 1, 0, 0, 0, 0}), {small}, "", false},
        {"reflection", padding({0, 0, 0, 0, 1, 1, 1, 1}, 0.0F, "reflect"), {small}, "", false},
    };
    cv::RNG rng(11);
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The builder has to run inside the callback to get our layers; the same function called
        // directly on the next line gets OpenCV's.
        cv::dnn::Net ours = makeNetWithOwnLayers([&] { return oneLayerNet(c); });
        cv::dnn::Net opencv = oneLayerNet(c);
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            const cv::Mat input = randomTensor(c.inputs[i], rng);
            ours.setInput(input, "input" + std::to_string(i));
            opencv.setInput(input, "input" + std::to_string(i));
        }
        const cv::Mat a = ours.forward();
        const cv::Mat b = opencv.forward();
        ASSERT_EQ(a.size, b.size);
        EXPECT_LT(relativeDifference(a, b), kTolerance);
        // Read after forward, because OpenCV offers a layer its following activation for fusing
        // while setting the net up to run, and some cases expect a different owner depending on
        // that activation.
        const std::string type = ours.getLayer(ours.getLayerId("layer"))->type;
        EXPECT_EQ(endsWith(type, " (ours)"), c.ours) << type;
        // Makes sure the reference really is OpenCV's layer, so that ours is never compared with
        // itself.
        EXPECT_EQ(opencv.getLayer(opencv.getLayerId("layer"))->type, c.layer.type);
    }
}

// Our layers stand in only while a net is made, also when making it fails.
TEST(BlazeFaceLayerMaking, OpenCvsOwnLayersComeBackAfterLoading) {
    // Plain sums of two equal shapes are taken by our layer in the table above, so finding
    // OpenCV's type here can only mean that the replacement has ended.
    const LayerCase sum{"sum", eltwise("sum"), {{1, 2, 3, 4}, {1, 2, 3, 4}}, "", true};
    EXPECT_THROW((void)readNetWithOwnLayers("/nonexistent/model.onnx"), cv::Exception);
    EXPECT_THROW(
        (void)makeNetWithOwnLayers([]() -> cv::dnn::Net { throw std::runtime_error("no"); }),
        std::runtime_error);
    // A make that succeeds, after the two that throw; the net below is built once all three are
    // over.
    EXPECT_TRUE(makeNetWithOwnLayers([] { return cv::dnn::Net(); }).empty());
    cv::dnn::Net net = oneLayerNet(sum);
    cv::RNG rng(3);
    net.setInput(randomTensor(sum.inputs[0], rng), "input0");
    net.setInput(randomTensor(sum.inputs[1], rng), "input1");
    (void)net.forward();
    EXPECT_EQ(net.getLayer(net.getLayerId("layer"))->type, "Eltwise");
}

}  // namespace
}  // namespace vertavo
