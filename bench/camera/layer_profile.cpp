// Where the BlazeFace models' time goes, layer type by layer type: each model run on the same
// input with OpenCV's own layers and with ours (readNetWithOwnLayers), one thread, alternately,
// from OpenCV's per-layer timings (the mean per run). Their total differs from the wall time,
// which is printed too, with our executor's (BlazeFaceGraph) and the arena it takes, per model
// and shared by both on the thread. Then, for each set of kernels the processor runs, the rate of
// our layers by kind and of our executor per model, in GFLOP/s and against the peak of that
// set's vector unit measured in the same run. Usage: vertavo_layer_profile [RUNS] [--layers];
// --layers lists every layer as well.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "camera/blaze_face_detector.h"
#include "camera/blaze_face_graph.h"
#include "camera/blaze_face_kernels.h"
#include "camera/blaze_face_layers.h"
#include "platform/linux/installed_paths.h"

namespace {

using vertavo::kernels::KernelSet;

// The peak of one core's vector unit for a kernel set: independent chains of multiply-adds (fused
// where the set has them), enough to cover their latency, in GFLOP/s.
constexpr long kPeakIterations = 10'000'000;

// `start` must be a cv::getTickCount reading; the tick difference divided by the ticks per second
// gives seconds.
double secondsSince(std::int64_t start) {
    return static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
}

#if defined(__x86_64__)
// The attribute compiles this one function for AVX-512 whatever the rest of the build targets, so
// calling it on a processor without that set would raise an illegal instruction. profileModel only
// asks for the peaks of sets that processorSets returned.
[[gnu::target("avx512f")]] double avx512Peak() {
    // Sixteen accumulators plus the two constants take 18 of the 32 vector registers, so no chain
    // has to spill to memory inside the timed loop.
    constexpr int chains = 16;
    __m512 acc[chains];
    for (int c = 0; c < chains; ++c) {
        acc[c] = _mm512_set1_ps(static_cast<float>(c));
    }
    // Each step computes acc * 0.999 + 0.001, which pulls every chain towards 1 whatever its start
    // value. Ten million steps therefore neither overflow nor sink into slow subnormal numbers.
    const __m512 a = _mm512_set1_ps(0.999F);
    const __m512 b = _mm512_set1_ps(0.001F);
    const auto start = cv::getTickCount();
    for (long i = 0; i < kPeakIterations; ++i) {
        for (int c = 0; c < chains; ++c) {
            acc[c] = _mm512_fmadd_ps(acc[c], a, b);
        }
    }
    // The clock stops before the chains are folded together, so the additions below are not part
    // of the measured time.
    const double seconds = secondsSince(start);
    // Every chain has to reach the result; one that was left out would be dead code, and the
    // compiler could drop its multiply-adds from the loop.
    for (int c = 1; c < chains; ++c) {
        acc[0] = _mm512_add_ps(acc[0], acc[c]);
    }
    float lanes[16];
    _mm512_storeu_ps(lanes, acc[0]);
    // The volatile store makes the sum observable, which keeps the optimiser from removing the
    // whole loop.
    volatile float sink = lanes[0];
    (void)sink;
    // Two operations per multiply-add, 16 floats per vector: 2 * 16 * 16 chains * 10 million
    // iterations is 5.12e9 operations, so a loop of 0.04 s gives 128 GFLOP/s.
    return 2.0 * 16 * chains * static_cast<double>(kPeakIterations) / seconds / 1e9;
}

// Works as avx512Peak does, with 8 floats per vector; it too may only be called where the
// processor has AVX2 and FMA.
[[gnu::target("avx2,fma")]] double avx2Peak() {
    // AVX2 has 16 vector registers: twelve chains and the two constants use 14 of them, while 16
    // chains as above would spill and measure memory traffic as well.
    constexpr int chains = 12;
    __m256 acc[chains];
    for (int c = 0; c < chains; ++c) {
        acc[c] = _mm256_set1_ps(static_cast<float>(c));
    }
    const __m256 a = _mm256_set1_ps(0.999F);
    const __m256 b = _mm256_set1_ps(0.001F);
    const auto start = cv::getTickCount();
    for (long i = 0; i < kPeakIterations; ++i) {
        for (int c = 0; c < chains; ++c) {
            acc[c] = _mm256_fmadd_ps(acc[c], a, b);
        }
    }
    const double seconds = secondsSince(start);
    for (int c = 1; c < chains; ++c) {
        acc[0] = _mm256_add_ps(acc[0], acc[c]);
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, acc[0]);
    volatile float sink = lanes[0];
    (void)sink;
    // 2 * 8 * 12 chains * 10 million iterations is 1.92e9 operations; done in 0.02 s, that is 96
    // GFLOP/s.
    return 2.0 * 8 * chains * static_cast<double>(kPeakIterations) / seconds / 1e9;
}

// Without fused multiply-adds the unit's peak is its multiplies and additions side by side.
double baselinePeak() {
    // Six product chains, six sum chains and two constants fill 14 of the 16 SSE registers.
    constexpr int chains = 6;
    __m128 products[chains];
    __m128 sums[chains];
    for (int c = 0; c < chains; ++c) {
        products[c] = _mm_set1_ps(1.0F + static_cast<float>(c));
        sums[c] = _mm_set1_ps(static_cast<float>(c));
    }
    // Close to 1, so that the products stay normal numbers throughout.
    const __m128 a = _mm_set1_ps(1.0000001F);
    const __m128 b = _mm_set1_ps(0.001F);
    const auto start = cv::getTickCount();
    for (long i = 0; i < kPeakIterations; ++i) {
        for (int c = 0; c < chains; ++c) {
            // The product and the sum do not depend on each other, so the processor can run both
            // at once; a multiply feeding an addition would make one longer chain.
            products[c] = _mm_mul_ps(products[c], a);
            sums[c] = _mm_add_ps(sums[c], b);
        }
    }
    const double seconds = secondsSince(start);
    // Starts at 1 because products[0] collects the others; sums[0] joins in the store below, so
    // that all twelve chains count as used.
    for (int c = 1; c < chains; ++c) {
        products[0] = _mm_add_ps(products[0], _mm_add_ps(products[c], sums[c]));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_add_ps(products[0], sums[0]));
    volatile float sink = lanes[0];
    (void)sink;
    // Here the 2 stands for one multiply and one addition per chain, each on 4 floats: 0.48e9
    // operations in all.
    return 2.0 * 4 * chains * static_cast<double>(kPeakIterations) / seconds / 1e9;
}
#endif

// The peak for a set the processor runs; 0 where this build cannot measure it.
double peakGflops(KernelSet set) {
#if defined(__x86_64__)
    switch (set) {
        case KernelSet::avx512:
            return avx512Peak();
        case KernelSet::avx2:
            return avx2Peak();
        case KernelSet::baseline:
            return baselinePeak();
    }
#endif
    (void)set;
    // Reached on other architectures, where the peak functions above do not exist. The share
    // computed in profileModel tests for this 0 before it divides.
    return 0.0;
}

// The kernel sets this processor runs, narrowest first.
std::vector<KernelSet> processorSets() {
    // The order matters to profileModel, which takes the last element as the widest set and prints
    // its columns in this order.
    std::vector<KernelSet> sets;
    for (const KernelSet set : {KernelSet::baseline, KernelSet::avx2, KernelSet::avx512}) {
        if (vertavo::kernels::processorRuns(set)) {
            sets.push_back(set);
        }
    }
    return sets;
}

// One net's per-layer time (ms per run, by layer name) and wall times per run.
struct Profile {
    // Holds the sum over all profiled runs, since runOnce adds to it; readers divide by the number
    // of runs to get the mean.
    std::map<std::string, double> layerMs;
    std::vector<double> wallMs;
};

// Runs the net once and adds its times to `profile`. A null profile makes it a warm-up run whose
// times are dropped.
void runOnce(cv::dnn::Net& net, const cv::Mat& input, const std::vector<cv::String>& outputs,
             Profile* profile) {
    std::vector<cv::Mat> results;
    net.setInput(input);
    // Started after setInput, so the wall time covers the forward pass alone.
    const auto start = cv::getTickCount();
    net.forward(results, outputs);
    const double wall =
        static_cast<double>(cv::getTickCount() - start) * 1000.0 / cv::getTickFrequency();
    if (profile == nullptr) {
        return;
    }
    profile->wallMs.push_back(wall);
    std::vector<double> timings;
    // Reports the latest forward pass only, in ticks, so it has to be read after each run.
    net.getPerfProfile(timings);
    // The timings leave out the input layer (id 0).
    const std::vector<cv::String> names = net.getLayerNames();
    // Names and timings are matched by position: getLayerNames leaves out the input layer as well,
    // so index i means the same layer in both. The second bound guards against a shorter list of
    // timings.
    for (std::size_t i = 0; i < names.size() && i < timings.size(); ++i) {
        profile->layerMs[names[i]] += timings[i] * 1000.0 / cv::getTickFrequency();
    }
}

double runGraph(const vertavo::BlazeFaceGraph& graph, const cv::Mat& picture,
                std::vector<cv::Mat>& outputs) {
    const auto start = cv::getTickCount();
    graph.run(picture, outputs);
    return static_cast<double>(cv::getTickCount() - start) * 1000.0 / cv::getTickFrequency();
}

// Takes its copy by value because nth_element reorders it. For an even count this is the upper of
// the two middle values: of 200 runs, the one at index 100 in sorted order. No values give 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Joins the dimensions with x: {1, 24, 64, 64} becomes "1x24x64x64", and an empty shape an empty
// string.
std::string shapeText(const cv::dnn::MatShape& shape) {
    std::string text;
    for (const int d : shape) {
        if (!text.empty()) {
            text += 'x';
        }
        text += std::to_string(d);
    }
    return text;
}

// The part of an exported layer name after the model's own prefix.
std::string shortName(const std::string& name) {
    // The last occurrence counts, and 13 is the length of the searched text:
    // "a/functional_1/b/Conv" becomes "b/Conv". A name without it is returned whole.
    const auto slash = name.rfind("functional_1/");
    return slash == std::string::npos ? name : name.substr(slash + 13);
}

// The convolutions' kinds the kernels tell apart, and the multiply-adds of one: empty for any
// other layer.
struct ConvolutionKind {
    std::string kind;
    double multiplyAdds = 0.0;
};

ConvolutionKind convolutionKind(cv::dnn::Net& net, int id,
                                const std::vector<cv::dnn::MatShape>& netInput) {
    const cv::Ptr<cv::dnn::Layer> layer = net.getLayer(id);
    const cv::Ptr<cv::dnn::BaseConvolutionLayer> conv =
        layer.dynamicCast<cv::dnn::BaseConvolutionLayer>();
    // Layers that are no convolution, hold no weights or do not have a two-dimensional kernel get
    // an empty kind, which the caller skips.
    if (!conv || layer->blobs.empty() || conv->kernel_size.size() != 2) {
        return {};
    }
    std::vector<cv::dnn::MatShape> in;
    std::vector<cv::dnn::MatShape> out;
    net.getLayerShapes(netInput, id, in, out);
    if (out.empty()) {
        return {};
    }
    // The weights are laid out as output channels, input channels per group, kernel height, kernel
    // width.
    const cv::Mat& weights = layer->blobs[0];
    const std::size_t k = conv->kernel_size[0];
    const bool stride2 = conv->strides.size() == 2 && conv->strides[0] == 2;
    std::string kind;
    // The order decides: 1x1 is taken whatever its stride, and only the first kernel size and
    // stride are looked at. A second weight dimension of 1 means that each filter reads a single
    // input channel, hence depth-wise.
    if (k == 1) {
        kind = "1x1";
    } else if (k == 5 && stride2) {
        kind = "5x5 stride 2";
    } else if (k == 3 && weights.size[1] == 1) {
        kind = stride2 ? "depth-wise 3x3 stride 2" : "depth-wise 3x3";
    } else {
        kind = "other convolution";
    }
    double outputs = 1.0;
    for (const int d : out[0]) {
        outputs *= d;
    }
    // The weights behind one output value, times the output values. A depth-wise 3x3 with 24
    // channels and a 1x24x64x64 output has 216 weights, 216 / 24 = 9 per value, and 98304 * 9 =
    // 884736 multiply-adds.
    return {kind, outputs * static_cast<double>(weights.total()) / weights.size[0]};
}

// Measures one model and prints its tables: first all three ways of running it in turn, then our
// layers and our executor once per kernel set. False when the file is missing or the executor
// refuses the model; nothing has been timed by then.
bool profileModel(const std::filesystem::path& file, int side, int runs, bool listLayers) {
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "no model %s (run scripts/setup)\n", file.string().c_str());
        return false;
    }
    cv::dnn::Net opencv = cv::dnn::readNetFromONNX(file.string());
    opencv.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    opencv.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    cv::dnn::Net ours = vertavo::readNetWithOwnLayers(file.string());
    const std::vector<cv::String> outputs = opencv.getUnconnectedOutLayersNames();
    std::string reason;
    const std::unique_ptr<vertavo::BlazeFaceGraph> graph =
        vertavo::BlazeFaceGraph::load(file.string(), side, &reason);
    if (!graph) {
        std::fprintf(stderr, "our executor does not take %s: %s\n", file.string().c_str(),
                     reason.c_str());
        return false;
    }
    std::vector<cv::Mat> graphOutputs;

    const std::vector<int> shape{1, side, side, 3};
    cv::Mat input(4, shape.data(), CV_32F);
    // A fixed seed, so that each invocation times the same values.
    cv::RNG(7).fill(input, cv::RNG::UNIFORM, -1.0, 1.0);
    // A view of the same floats as a side by side picture of three channels, not a copy; `input`
    // has to outlive it. The nets and the executor thus read identical data.
    const cv::Mat picture(side, side, CV_32FC3, input.ptr<float>());
    // Unrecorded runs, so that first-run work such as allocation and cold caches stays out of the
    // figures.
    for (int i = 0; i < 5; ++i) {
        runOnce(opencv, input, outputs, nullptr);
        runOnce(ours, input, outputs, nullptr);
        (void)runGraph(*graph, picture, graphOutputs);
    }
    Profile theirs;
    Profile own;
    std::vector<double> executorMs;
    // The three take turns within each round, so a change in machine load or clock speed falls on
    // all of them rather than on whichever ran last.
    for (int i = 0; i < runs; ++i) {
        runOnce(opencv, input, outputs, &theirs);
        runOnce(ours, input, outputs, &own);
        executorMs.push_back(runGraph(*graph, picture, graphOutputs));
    }

    std::printf("\n%s, %dx%d input, %d runs, one thread\n", file.filename().string().c_str(), side,
                side, runs);
    std::printf(
        "wall time per run (median): OpenCV's layers %.3f ms, ours %.3f ms, our executor %.3f ms\n",
        median(theirs.wallMs), median(own.wallMs), median(executorMs));
    std::printf("our executor's arena: %.1f KiB\n",
                static_cast<double>(graph->arenaBytes()) / 1024);
    struct Row {
        int layers = 0;
        double opencvMs = 0.0;
        double oursMs = 0.0;
    };
    std::map<std::string, Row> byType;
    Row all;
    const std::vector<cv::dnn::MatShape> netInput{cv::dnn::MatShape(shape)};
    if (listLayers) {
        std::printf("%-4s %-22s %-44s %-26s %9s %9s\n", "id", "type (ours)", "layer",
                    "input -> output", "OpenCV ms", "ours ms");
    }
    for (const cv::String& name : opencv.getLayerNames()) {
        const int id = opencv.getLayerId(name);
        const std::string type = opencv.getLayer(id)->type;
        // Looked up by name, since the two nets are separate objects. A name without a timing is
        // created with 0 by operator[].
        const double a = theirs.layerMs[name] / runs;
        const double b = own.layerMs[name] / runs;
        Row& row = byType[type];
        ++row.layers;
        row.opencvMs += a;
        row.oursMs += b;
        all.opencvMs += a;
        all.oursMs += b;
        if (listLayers) {
            std::vector<cv::dnn::MatShape> in;
            std::vector<cv::dnn::MatShape> out;
            opencv.getLayerShapes(netInput, id, in, out);
            std::string shapes = in.empty() ? "" : shapeText(in[0]);
            shapes += " -> " + (out.empty() ? "" : shapeText(out[0]));
            std::printf("%-4d %-22s %-44s %-26s %9.4f %9.4f\n", id,
                        ours.getLayer(ours.getLayerId(name))->type.c_str(),
                        shortName(name).substr(0, 44).c_str(), shapes.c_str(), a, b);
        }
    }
    std::printf("%-14s %7s %10s %10s\n", "layer type", "layers", "OpenCV ms", "ours ms");
    std::vector<std::pair<std::string, Row>> rows(byType.begin(), byType.end());
    // Most expensive type in OpenCV's timings first; the map itself was ordered by name.
    std::sort(rows.begin(), rows.end(),
              [](const auto& x, const auto& y) { return x.second.opencvMs > y.second.opencvMs; });
    for (const auto& [type, row] : rows) {
        std::printf("%-14s %7d %10.3f %10.3f\n", type.c_str(), row.layers, row.opencvMs,
                    row.oursMs);
    }
    std::printf("%-14s %7s %10.3f %10.3f\n", "all", "", all.opencvMs, all.oursMs);

    // By kernel set: our layers of each kind and our executor, against the set's peak.
    struct Rate {
        double flops = 0.0;
        double opencvMs = 0.0;
        std::map<KernelSet, double> ms;
    };
    std::map<std::string, Rate> rates;
    double modelFlops = 0.0;
    const std::vector<KernelSet> sets = processorSets();
    std::map<KernelSet, Profile> bySet;
    std::map<KernelSet, double> executorBySet;
    // Each set's peak is measured just before its runs, the best of three, so that the load of
    // other programs on a shared machine weighs on both alike.
    std::map<KernelSet, double> peaks;
    for (const KernelSet set : sets) {
        for (int i = 0; i < 3; ++i) {
            // operator[] starts a new entry at 0, so the first measurement always replaces it or
            // equals it.
            peaks[set] = std::max(peaks[set], peakGflops(set));
        }
        // The limit is set outside the net and the graph, so the same two objects are measured
        // again under each set without being reloaded.
        vertavo::kernels::limitKernelSet(set);
        // Warms up again, because these are the first runs after the switch to this set.
        for (int i = 0; i < 5; ++i) {
            runOnce(ours, input, outputs, nullptr);
            (void)runGraph(*graph, picture, graphOutputs);
        }
        std::vector<double> wall;
        for (int i = 0; i < runs; ++i) {
            runOnce(ours, input, outputs, &bySet[set]);
            wall.push_back(runGraph(*graph, picture, graphOutputs));
        }
        executorBySet[set] = median(wall);
    }
    // Puts the limit back to the widest set, so that the cap from this loop does not carry over to
    // the next model.
    vertavo::kernels::limitKernelSet(KernelSet::avx512);
    for (const cv::String& name : opencv.getLayerNames()) {
        const ConvolutionKind c = convolutionKind(opencv, opencv.getLayerId(name), netInput);
        if (c.kind.empty()) {
            continue;
        }
        Rate& rate = rates[c.kind];
        rate.flops += 2.0 * c.multiplyAdds;
        // Only convolutions are counted, while the executor's time covers the whole model, so its
        // overall rate comes out somewhat below that of its convolutions.
        modelFlops += 2.0 * c.multiplyAdds;
        rate.opencvMs += theirs.layerMs[name] / runs;
        for (const KernelSet set : sets) {
            rate.ms[set] += bySet[set].layerMs[name] / runs;
        }
    }
    // Operations per millisecond divided by 1e6 are GFLOP/s: 60 million in 1 ms is 60. A time of 0
    // gives 0 instead of infinity.
    auto gflops = [](double flops, double ms) { return ms > 0.0 ? flops / ms / 1e6 : 0.0; };
    auto share = [&](double rate, KernelSet set) {
        const auto peak = peaks.find(set);
        return peak != peaks.end() && peak->second > 0.0 ? 100.0 * rate / peak->second : 0.0;
    };
    std::printf("\nGFLOP/s (two per multiply-add) and %% of the set's peak, one thread\n");
    std::printf("%-26s %8s %9s", "convolutions", "MFLOP", "OpenCV's");
    for (const KernelSet set : sets) {
        std::printf(" %17s", vertavo::kernels::kernelSetName(set));
    }
    std::printf("\n");
    const KernelSet widest = sets.back();
    for (const auto& [kind, rate] : rates) {
        const double theirRate = gflops(rate.flops, rate.opencvMs);
        // OpenCV's layers are not governed by our kernel limit, so their single rate is set
        // against the peak of the widest set.
        std::printf("%-26s %8.1f %5.1f %2.0f%%", kind.c_str(), rate.flops / 1e6, theirRate,
                    share(theirRate, widest));
        for (const KernelSet set : sets) {
            // The layer times here are means over the runs, whereas the executor's below are
            // medians.
            const double r = gflops(rate.flops, rate.ms.at(set));
            std::printf(" %8.1f %6.1f%%  ", r, share(r, set));
        }
        std::printf("\n");
    }
    std::printf("%-26s %8.1f %9s", "our executor, whole model", modelFlops / 1e6, "");
    for (const KernelSet set : sets) {
        const double r = gflops(modelFlops, executorBySet[set]);
        std::printf(" %8.1f %6.1f%%  ", r, share(r, set));
    }
    std::printf("\n%-26s %8s %9s", "peak measured, GFLOP/s", "", "");
    for (const KernelSet set : sets) {
        std::printf(" %8.1f %8s", peaks[set], "");
    }
    std::printf("\n%-26s %8s %9s", "our executor, ms per run", "", "");
    for (const KernelSet set : sets) {
        std::printf(" %8.3f %8s", executorBySet[set], "");
    }
    std::printf("\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Keeps OpenCV to one thread; otherwise its layers could spread over several cores and the
    // comparison with a single core's peak would mean nothing.
    cv::setNumThreads(1);
    int runs = 200;
    bool listLayers = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--layers") {
            listLayers = true;
        } else if (std::atoi(arg.c_str()) > 0) {
            // atoi reads leading digits only, so "50x" counts as 50, and the last number given
            // wins. Zero, negative numbers and other text end in the usage message and exit code
            // 2.
            runs = std::atoi(arg.c_str());
        } else {
            std::fprintf(stderr, "usage: %s [RUNS] [--layers]\n", argv[0]);
            return 2;
        }
    }
    std::printf("the program takes the %s kernels\n",
                vertavo::kernels::kernelSetName(vertavo::kernels::kernelSet()));
    const std::filesystem::path models = vertavo::installedModelDirectory();
    bool ok = profileModel(models / vertavo::BlazeFaceDetector::frontModelFileName,
                           vertavo::BlazeFaceDetector::frontInputSide, runs, listLayers);
    // The call stands left of && so that the second model is profiled even when the first one
    // failed; `ok` still remembers that failure for the exit code.
    ok = profileModel(models / vertavo::BlazeFaceDetector::modelFileName,
                      vertavo::BlazeFaceDetector::backInputSide, runs, listLayers) &&
         ok;
    // Read after both models have run on this thread, so that it reflects the two of them.
    std::printf("\nour executor's arena shared by both models on this thread: %.1f KiB\n",
                static_cast<double>(vertavo::BlazeFaceGraph::threadArenaBytes()) / 1024);
    return ok ? 0 : 1;
}
