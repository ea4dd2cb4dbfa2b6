/*
 * Checks the project's own executor for BlazeFace nets against OpenCV's DNN module as the
 * reference: both get the same picture, and their outputs must agree within kTolerance. The real
 * model files are used where they exist, while smallNet() builds a net of the same kinds of layers
 * with random weights and can put in something the executor must refuse. Because graphs compute in
 * an arena that belongs to the thread, other tests run graphs in turn or on several threads and
 * ask for exactly equal outputs. The last test compares whole detectors, one on each engine.
 */
#include "camera/blaze_face_graph.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "camera/blaze_face_detector.h"
#include "camera/blaze_face_kernels.h"
#include "support/face_sequence.h"
#include "support/model_comparison.h"

namespace vertavo {
namespace {

using testing::relativeDifference;
constexpr double kTolerance = testing::kModelTolerance;

std::filesystem::path modelPath(const char* file) {
    return std::filesystem::path(VERTAVO_SHARE_DIR) / "models" / file;
}

using testing::photoPicture;

// OpenCV's outputs for a picture of 8-bit or float colours, taking the 8-bit ones as the model
// does (scaled to [-1, 1]).
std::vector<cv::Mat> openCvOutputs(cv::dnn::Net& net, const cv::Mat& picture,
                                   const std::vector<std::string>& names) {
    // On one thread, as the program runs OpenCV (and as ThreadSanitizer can follow).
    cv::setNumThreads(1);
    cv::Mat floats;
    if (picture.depth() == CV_8U) {
        // v becomes v / 127.5 - 1, so 0 gives -1, 51 gives -0.6 and 255 gives 1.
        picture.convertTo(floats, CV_32FC3, 1.0 / 127.5, -1.0);
    } else {
        // A clone has no gaps between its rows, even when `picture` is a view into a larger one.
        // That matters because only the data pointer is passed on below, without the row step.
        floats = picture.clone();
    }
    const std::array<int, 4> shape{1, picture.rows, picture.cols, 3};
    // Wraps `floats` without copying, as a batch of one picture with the channels last, which is
    // how these nets take their input.
    net.setInput(cv::Mat(4, shape.data(), CV_32F, floats.data));
    std::vector<cv::Mat> outputs;
    // The outputs come back in the order of `names`. The callers pass graph->outputNames(), so
    // index i means the same output in both lists.
    net.forward(outputs, std::vector<cv::String>(names.begin(), names.end()));
    return outputs;
}

cv::Mat noisePicture(int height, int width, cv::RNG& rng) {
    cv::Mat m(height, width, CV_32FC3);
    // The same range that 8-bit colours have after scaling, so the noise can go into a net as it
    // is.
    rng.fill(m, cv::RNG::UNIFORM, -1.0, 1.0);
    return m;
}

class BlazeFaceGraphKernels : public testing::WithEachKernelChoice {};
// The suite's tests run once for each value of kEachKernelSet, so a difference in one of them
// fails under its own name.
INSTANTIATE_TEST_SUITE_P(Kernels, BlazeFaceGraphKernels, testing::kEachKernelSet,
                         testing::kernelChoiceName);

// Both models give OpenCV's outputs in our executor, on noise and on real faces, one after the
// other on one thread's arena; and the first model's outputs come out the same after the second
// has run over its arena.
TEST_P(BlazeFaceGraphKernels, BothModelsComputeWhatOpenCvComputes) {
    struct Model {
        const char* file;
        int side;
    };
    const std::array<Model, 2> models{
        {{BlazeFaceDetector::frontModelFileName, 128}, {BlazeFaceDetector::modelFileName, 256}}};
    std::vector<cv::Mat> firstOutputs;
    cv::Mat firstPicture;
    std::unique_ptr<BlazeFaceGraph> first;
    for (const Model& model : models) {
        const std::filesystem::path path = modelPath(model.file);
        // A missing file ends the whole test as skipped, even when the other model has already
        // been compared.
        if (!std::filesystem::exists(path)) {
            GTEST_SKIP() << "no model " << path << " (run scripts/setup)";
        }
        std::string reason;
        std::unique_ptr<BlazeFaceGraph> graph =
            BlazeFaceGraph::load(path.string(), model.side, &reason);
        ASSERT_TRUE(graph) << reason;
        cv::dnn::Net opencv = cv::dnn::readNetFromONNX(path.string());
        opencv.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        std::vector<cv::String> names = opencv.getUnconnectedOutLayersNames();
        // The executor's names are expected in sorted order, so OpenCV's are sorted before the
        // comparison. After it, names[i] also fits output i in the messages below.
        std::sort(names.begin(), names.end());
        ASSERT_EQ(graph->outputNames(), std::vector<std::string>(names.begin(), names.end()));
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        cv::RNG rng(5);
        const std::vector<std::pair<std::string, cv::Mat>> pictures{
            {"noise", noisePicture(model.side, model.side, rng)},
            {"more noise", noisePicture(model.side, model.side, rng)},
            {"astronaut", photoPicture("astronaut.png", model.side)},
            {"grace_hopper", photoPicture("grace_hopper.jpg", model.side)}};
        for (const auto& [what, picture] : pictures) {
            std::vector<cv::Mat> ours;
            graph->run(picture, ours);
            const std::vector<cv::Mat> theirs =
                openCvOutputs(opencv, picture, graph->outputNames());
            ASSERT_EQ(ours.size(), theirs.size());
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(ours[i].size, theirs[i].size) << model.file << ", output " << i;
                EXPECT_LT(relativeDifference(ours[i], theirs[i]), kTolerance)
                    << model.file << ", " << what << ", output " << names[i];
            }
            // `first` is empty only while the first model runs. Each of its pictures replaces the
            // one before, so the last one, grace_hopper, is what stays for the check at the end.
            // The picture's Mat shares its pixels by reference count and stays valid when
            // `pictures` is gone.
            if (!first) {
                firstOutputs = ours;
                firstPicture = picture;
            }
        }
        EXPECT_GT(graph->arenaBytes(), 0U);
        // The arena is shared by the graphs that run on this thread, so it must be at least as
        // large as this graph needs and may be larger.
        EXPECT_GE(BlazeFaceGraph::threadArenaBytes(), graph->arenaBytes());
        if (!first) {
            first = std::move(graph);
        }
    }
    std::vector<cv::Mat> again;
    first->run(firstPicture, again);
    for (std::size_t i = 0; i < again.size(); ++i) {
        // Exact and without a tolerance: the same graph on the same picture has to repeat its
        // result, and anything it wrongly took from the second model's leftovers in the arena
        // would show as a difference.
        EXPECT_EQ(cv::norm(again[i], firstOutputs[i], cv::NORM_INF), 0.0) << "output " << i;
    }
}

cv::dnn::DictValue ints(std::initializer_list<int> values) {
    const std::vector<int> v(values);
    return cv::dnn::DictValue::arrayInt(v.data(), static_cast<int>(v.size()));
}

// What a small net of the models' kinds of layers holds, and what to put in its way.
struct SmallNet {
    // The defaults describe a net that the executor accepts; each refusal case below changes one
    // field of them.
    int height = 20;
    int width = 20;
    // The first residual block's activation after the sum, and the padding before its stride-2
    // depth-wise convolution.
    const char* blockActivation = "ReLU";
    float blockSlope = 0.0F;
    const char* strideTwoPadding = "constant";
    float channelPadding = 0.0F;  // the constant the channels are padded with
    const char* pool = "max";
    bool sigmoidHead = false;  // a layer ours never runs, before one head's output
};

// A net shaped like the models at a small size: the picture through the 5x5 stride-2
// convolution, a residual block, a channel-padded one, a stride-2 block with a max-pooled
// shortcut, and two heads permuted and reshaped into outputs.
cv::dnn::Net smallNet(const SmallNet& s) {
    cv::dnn::Net net;
    net.setInputsNames({"input"});
    // The seed is fixed and blobs are filled in the order they are made, and neither the size nor
    // the switches change their shapes. Two calls therefore give the same weights, which lets the
    // executor and OpenCV each have a net of their own and still be comparable.
    cv::RNG rng(17);
    auto blob = [&](std::initializer_list<int> shape) {
        const std::vector<int> dims(shape);
        cv::Mat m(static_cast<int>(dims.size()), dims.data(), CV_32F);
        rng.fill(m, cv::RNG::UNIFORM, -0.5, 0.5);
        return m;
    };
    auto add = [&](const std::string& name, const char* type, cv::dnn::LayerParams p,
                   std::initializer_list<int> from) {
        p.name = name;
        p.type = type;
        const int id = net.addLayer(name, type, p);
        int port = 0;
        // The position in `from` is the input port, so {a, b} connects a to port 0 and b to port
        // 1. An empty list leaves the layer without inputs, as a constant needs.
        for (const int f : from) {
            net.connect(f, 0, id, port++);
        }
        return id;
    };
    auto convolution = [&](const std::string& name, int from, int inputs, int outputs, int kernel,
                           int stride, int pad, bool depthwise) {
        cv::dnn::LayerParams p;
        p.set("kernel_size", ints({kernel, kernel}));
        p.set("stride", ints({stride, stride}));
        p.set("pad", ints({pad, pad, pad, pad}));
        p.set("dilation", ints({1, 1}));
        // Depth-wise means one group per channel: with 8 channels and a 3x3 kernel the weights
        // have the shape {8, 1, 3, 3}. An ordinary 1x1 convolution from 8 to 12 channels has {12,
        // 8, 1, 1}.
        p.set("group", depthwise ? inputs : 1);
        p.set("num_output", outputs);
        p.blobs.push_back(blob({outputs, depthwise ? 1 : inputs, kernel, kernel}));
        p.blobs.push_back(blob({outputs, 1}));
        return add(name, "Convolution", p, {from});
    };
    auto relu = [&](const std::string& name, int from, const char* type = "ReLU",
                    float slope = 0.0F) {
        cv::dnn::LayerParams p;
        p.set("negative_slope", slope);
        return add(name, type, p, {from});
    };
    auto sum = [&](const std::string& name, int a, int b) {
        cv::dnn::LayerParams p;
        p.set("operation", "sum");
        return add(name, "Eltwise", p, {a, b});
    };
    auto padding = [&](const std::string& name, int from, std::initializer_list<int> pads,
                       const char* type = "constant") {
        cv::dnn::LayerParams p;
        p.set("paddings", ints(pads));
        p.set("type", type);
        p.set("value", 0.0F);
        return add(name, "Padding", p, {from});
    };
    auto permute = [&](const std::string& name, int from, std::initializer_list<int> order) {
        cv::dnn::LayerParams p;
        p.set("order", ints(order));
        return add(name, "Permute", p, {from});
    };
    // Widens `from` by `extra` channels by joining a constant block to it along the channel axis:
    // 8 channels and 4 extra give 12. `h` and `w` must be the size of `from`, or the two cannot be
    // joined.
    auto channelPad = [&](const std::string& name, int from, int extra, int h, int w) {
        cv::dnn::LayerParams c;
        const std::array<int, 4> shape{1, extra, h, w};
        c.blobs.push_back(cv::Mat(4, shape.data(), CV_32F, cv::Scalar(s.channelPadding)));
        const int constant = add(name + "/zeros", "Const", c, {});
        cv::dnn::LayerParams p;
        p.set("axis", 1);
        const int concat = add(name, "Concat", p, {from});
        // add() has connected `from` to port 0; the constant goes to port 1, so the extra channels
        // come after the real ones.
        net.connect(constant, 0, concat, 1);
        return concat;
    };
    auto head = [&](const std::string& name, int from, int inputs, int outputs, int pixels,
                    int width, bool sigmoid) {
        int at = convolution(name + "/conv", from, inputs, outputs, 1, 1, 0, false);
        if (sigmoid) {
            at = add(name + "/sigmoid", "Sigmoid", {}, {at});
        }
        // Channels go last before the reshape, so the values of one grid cell lie next to each
        // other and the reshape keeps them together.
        at = permute(name + "/permute", at, {0, 2, 3, 1});
        cv::dnn::LayerParams r;
        // For a 20x20 picture the scores have 25 cells with 2 values each and width 1, giving {1,
        // 50, 1}; the boxes have 100 cells with 32 values each and width 16, giving {1, 200, 16}.
        r.set("dim", ints({1, pixels * outputs / width, width}));
        at = add(name + "/reshape", "Reshape", r, {at});
        // This last layer gives the output the head's plain name, so the net's outputs are called
        // "boxes" and "scores".
        return add(name, "Identity", {}, {at});
    };
    // The size after the first convolution: 3 is the padding of both sides together, 5 the kernel
    // and 2 the stride. 20 gives 18 / 2 + 1 = 10, and 29 gives 27 / 2 + 1 = 14 with the division
    // rounded down. The padding constants and the heads' shapes are computed from it, so it has to
    // follow the layers "pad" and "conv0".
    const int h1 = (s.height + 3 - 5) / 2 + 1;
    const int w1 = (s.width + 3 - 5) / 2 + 1;
    // Id 0 is the net's own input. The convolutions want the channels first, so {1, 20, 20, 3}
    // becomes {1, 3, 20, 20}.
    int x = permute("to_nchw", 0, {0, 3, 1, 2});
    // Pairs of before and after for batch, channels, height and width: one row above and two
    // below, and the same for the columns, so 20 becomes 23.
    x = padding("pad", x, {0, 0, 0, 0, 1, 2, 1, 2});
    x = relu("relu0", convolution("conv0", x, 3, 8, 5, 2, 0, false));
    // A block at one width.
    int d = convolution("dw1", x, 8, 8, 3, 1, 1, true);
    int p = convolution("pw1", d, 8, 8, 1, 1, 0, false);
    x = relu("relu1", sum("add1", p, x), s.blockActivation, s.blockSlope);
    // A block that grows from 8 to 12 channels.
    const int padded = channelPad("chpad2", x, 4, h1, w1);
    d = convolution("dw2", x, 8, 8, 3, 1, 1, true);
    p = convolution("pw2", d, 8, 12, 1, 1, 0, false);
    x = relu("relu2", sum("add2", p, padded));
    // A stride-2 block from 12 to 16 channels.
    cv::dnn::LayerParams pool;
    pool.set("pool", s.pool);
    pool.set("kernel_size", ints({2, 2}));
    pool.set("stride", ints({2, 2}));
    pool.set("pad", ints({0, 0, 0, 0}));
    // Rounds the pooled size down, so a side of 11 becomes 5, in step with the h1 / 2 and w1 / 2
    // used for the constant and the head.
    pool.set("ceil_mode", 0);
    const int pooled = add("pool3", "Pooling", pool, {x});
    const int shortcut = channelPad("chpad3", pooled, 4, h1 / 2, w1 / 2);
    // One row and one column are added at the end only. A side of 10 then gives (10 + 1 - 3) / 2 +
    // 1 = 5 and a side of 11 also gives 5, the same as the pooled shortcut, so the two can be
    // summed.
    d = padding("pad3", x, {0, 0, 0, 0, 0, 1, 0, 1}, s.strideTwoPadding);
    d = convolution("dw3", d, 12, 12, 3, 2, 0, true);
    p = convolution("pw3", d, 12, 16, 1, 1, 0, false);
    const int last = relu("relu3", sum("add3", p, shortcut));
    head("scores", last, 16, 2, (h1 / 2) * (w1 / 2), 1, s.sigmoidHead);
    // `x` is still the 12-channel result from before the stride-2 block, so the boxes come from
    // the finer grid and the scores from the coarser one.
    head("boxes", x, 12, 32, h1 * w1, 16, false);
    return net;
}

// A small net of the models' layers gives OpenCV's outputs at sizes the models do not have (odd
// ones too, where the stride-2 layers leave a row and a column out).
TEST_P(BlazeFaceGraphKernels, SmallNetsComputeWhatOpenCvComputes) {
    for (const auto& [height, width] :
         {std::pair{20, 20}, std::pair{29, 23}, std::pair{9, 41}, std::pair{60, 300}}) {
        SmallNet s;
        s.height = height;
        s.width = width;
        SCOPED_TRACE(std::to_string(height) + "x" + std::to_string(width));
        std::string reason;
        const auto graph =
            BlazeFaceGraph::build([&] { return smallNet(s); }, height, width, &reason);
        ASSERT_TRUE(graph) << reason;
        cv::dnn::Net opencv = smallNet(s);
        opencv.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        cv::RNG rng(3);
        // One float and one 8-bit picture, so both kinds of input are covered: the executor has to
        // scale the 8-bit colours itself, while openCvOutputs() does it for OpenCV.
        for (const cv::Mat& picture : {noisePicture(height, width, rng),
                                       cv::Mat(height, width, CV_8UC3, cv::Scalar(9, 200, 77))}) {
            std::vector<cv::Mat> ours;
            graph->run(picture, ours);
            const std::vector<cv::Mat> theirs =
                openCvOutputs(opencv, picture, graph->outputNames());
            ASSERT_EQ(ours.size(), 2U);
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(ours[i].size, theirs[i].size);
                EXPECT_LT(relativeDifference(ours[i], theirs[i]), kTolerance)
                    << graph->outputNames()[i];
            }
        }
    }
}

// A net holding anything ours does not run is refused, with the layer and why, for the log; and
// pictures of another size or kind than the net's are refused when it runs.
TEST(BlazeFaceGraph, RefusesWhatItDoesNotRun) {
    struct Case {
        const char* what;
        SmallNet net;
        const char* layer;  // named in the reason
    };
    std::vector<Case> cases;
    // `layer` is a name that smallNet() gives, so renaming a layer there means changing it here
    // too.
    auto with = [&](const char* what, const char* layer, auto change) {
        SmallNet s;
        change(s);
        cases.push_back({what, s, layer});
    };
    with("leaky ReLU", "relu1", [](SmallNet& s) { s.blockSlope = 0.1F; });
    with("another activation", "relu1", [](SmallNet& s) { s.blockActivation = "TanH"; });
    with("reflected padding", "pad3", [](SmallNet& s) { s.strideTwoPadding = "reflect"; });
    with("channels padded with ones", "chpad2/zeros", [](SmallNet& s) { s.channelPadding = 1.0F; });
    with("average pooling", "pool3", [](SmallNet& s) { s.pool = "ave"; });
    with("a sigmoid", "scores/sigmoid", [](SmallNet& s) { s.sigmoidHead = true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_FALSE(BlazeFaceGraph::build([&] { return smallNet(c.net); }, 20, 20, &reason));
        // The space before and the colon after make the whole name count: " pad3:" is not found in
        // a message about "chpad3".
        EXPECT_NE(reason.find(std::string(" ") + c.layer + ":"), std::string::npos) << reason;
    }
    std::string reason;
    EXPECT_FALSE(BlazeFaceGraph::load("/nonexistent/model.onnx", 128, &reason));
    EXPECT_NE(reason.find("does not load"), std::string::npos) << reason;
    EXPECT_FALSE(BlazeFaceGraph::build([] { return cv::dnn::Net(); }, 20, 20, &reason));
    EXPECT_FALSE(reason.empty());

    const auto graph = BlazeFaceGraph::build([] { return smallNet({}); }, 20, 20, &reason);
    ASSERT_TRUE(graph) << reason;
    std::vector<cv::Mat> outputs;
    EXPECT_THROW(graph->run(cv::Mat(20, 21, CV_8UC3, cv::Scalar(0)), outputs),
                 std::invalid_argument);
    EXPECT_THROW(graph->run(cv::Mat(20, 20, CV_8UC4, cv::Scalar(0)), outputs),
                 std::invalid_argument);
    EXPECT_THROW(graph->run(cv::Mat(20, 20, CV_64FC3, cv::Scalar(0)), outputs),
                 std::invalid_argument);
    // The accepted picture comes last, which shows that the refusals before it left the graph
    // usable.
    EXPECT_NO_THROW(graph->run(cv::Mat(20, 20, CV_8UC3, cv::Scalar(0)), outputs));
}

// One net run from several threads at once gives each what it gives alone: each thread computes
// in an arena of its own.
TEST(BlazeFaceGraph, RunsOnSeveralThreadsAtOnce) {
    std::string reason;
    const auto graph = BlazeFaceGraph::build([] { return smallNet({}); }, 20, 20, &reason);
    ASSERT_TRUE(graph) << reason;
    constexpr int kThreads = 3;
    std::vector<cv::Mat> pictures;
    std::vector<std::vector<cv::Mat>> expected(kThreads);
    cv::RNG rng(8);
    for (int t = 0; t < kThreads; ++t) {
        pictures.push_back(noisePicture(20, 20, rng));
        // The expected outputs are computed one after the other, before any thread starts.
        graph->run(pictures[t], expected[t]);
    }
    // Each thread writes only its own element, and the elements are read after the joins, so no
    // lock is needed.
    std::vector<double> worst(kThreads, 0.0);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on counting while the threads run; everything else
        // is shared by reference and outlives them.
        threads.emplace_back([&, t] {
            std::vector<cv::Mat> outputs;
            // Repeated runs give the threads more chance to overlap, and `worst` keeps the largest
            // difference of them all.
            for (int run = 0; run < 20; ++run) {
                graph->run(pictures[t], outputs);
                for (std::size_t i = 0; i < outputs.size(); ++i) {
                    worst[t] =
                        std::max(worst[t], cv::norm(outputs[i], expected[t][i], cv::NORM_INF));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(worst[t], 0.0) << "thread " << t;
    }
}

// The detector finds the same faces through our executor as through OpenCV DNN, and says why
// when OpenCV runs the net.
TEST(BlazeFaceGraph, DetectorFindsTheSameFacesEitherWay) {
    const std::filesystem::path path = modelPath(BlazeFaceDetector::modelFileName);
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no model " << path << " (run scripts/setup)";
    }
    std::string error;
    auto ours = BlazeFaceDetector::load(path, &error);
    ASSERT_TRUE(ours) << error;
    auto opencv = BlazeFaceDetector::load(path, &error, BlazeFaceDetector::backInputSide,
                                          BlazeFaceDetector::Engine::opencv);
    ASSERT_TRUE(opencv) << error;
    // These two checks make sure that the detectors run on different engines; otherwise the
    // comparison below would set one engine against itself.
    EXPECT_EQ(ours->openCvReason(), "");
    EXPECT_NE(opencv->openCvReason(), "");
    for (const char* photo : {"astronaut.png", "grace_hopper.jpg", "camera.png"}) {
        SCOPED_TRACE(photo);
        const cv::Mat frame = cv::imread((testing::testPhotosDirectory() / photo).string());
        // imread() returns an empty picture for a file it cannot read, without an error of its
        // own.
        ASSERT_FALSE(frame.empty());
        const auto a = ours->detectFaces(frame);
        const auto b = opencv->detectFaces(frame);
        // Faces are compared by index, so the counts must match before the loop and both detectors
        // must list them in the same order. The next check keeps a photo without any face from
        // passing with nothing compared.
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].score, b[i].score, 1e-4);
            EXPECT_NEAR(a[i].box.x, b[i].box.x, 0.01);
            EXPECT_NEAR(a[i].box.y, b[i].box.y, 0.01);
            EXPECT_NEAR(a[i].box.width, b[i].box.width, 0.01);
            for (std::size_t k = 0; k < a[i].keypoints.size(); ++k) {
                EXPECT_NEAR(a[i].keypoints[k].x, b[i].keypoints[k].x, 0.01);
                EXPECT_NEAR(a[i].keypoints[k].y, b[i].keypoints[k].y, 0.01);
            }
        }
    }
}

}  // namespace
}  // namespace vertavo
