// Where the BlazeFace models' time goes, layer type by layer type: each model run on the same
// input with OpenCV's own layers and with ours (readNetWithOwnLayers), one thread, alternately,
// from OpenCV's per-layer timings (the mean per run). Their total differs from the wall time,
// which is printed too, with our executor's (BlazeFaceGraph) and the arena it takes, per model
// and shared by both on the thread. Usage: vertavo_layer_profile [RUNS] [--layers]; --layers
// lists every layer as well.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "camera/blaze_face_detector.h"
#include "camera/blaze_face_graph.h"
#include "camera/blaze_face_layers.h"
#include "platform/linux/installed_paths.h"

namespace {

// One net's per-layer time (ms per run, by layer name) and wall times per run.
struct Profile {
    // Summed over the timed runs, not averaged: runOnce adds each run's figure and profileModel
    // divides by the number of runs. The wall times below stay separate so that a median can be
    // taken.
    std::map<std::string, double> layerMs;
    std::vector<double> wallMs;
};

// Runs one forward pass and times it. With a null profile the pass still happens but nothing is
// recorded, which is how profileModel warms the nets up.
void runOnce(cv::dnn::Net& net, const cv::Mat& input, const std::vector<cv::String>& outputs,
             Profile* profile) {
    std::vector<cv::Mat> results;
    net.setInput(input);
    const auto start = cv::getTickCount();
    net.forward(results, outputs);
    // Ticks times 1000 over ticks per second gives milliseconds; the layer timings and runGraph
    // use the same conversion.
    const double wall =
        static_cast<double>(cv::getTickCount() - start) * 1000.0 / cv::getTickFrequency();
    if (profile == nullptr) {
        return;
    }
    profile->wallMs.push_back(wall);
    std::vector<double> timings;
    net.getPerfProfile(timings);
    // The timings leave out the input layer (id 0).
    const std::vector<cv::String> names = net.getLayerNames();
    // The layer names leave out the input layer too, so names[i] and timings[i] belong to the same
    // layer. The loop stops at the shorter list, so neither is read past its end.
    for (std::size_t i = 0; i < names.size() && i < timings.size(); ++i) {
        profile->layerMs[names[i]] += timings[i] * 1000.0 / cv::getTickFrequency();
    }
}

// Times the executor alone, in milliseconds. The caller owns the outputs and passes the same
// vector each time.
double runGraph(const vertavo::BlazeFaceGraph& graph, const cv::Mat& picture,
                std::vector<cv::Mat>& outputs) {
    const auto start = cv::getTickCount();
    graph.run(picture, outputs);
    return static_cast<double>(cv::getTickCount() - start) * 1000.0 / cv::getTickFrequency();
}

// Takes a copy because nth_element reorders it. For an even count the upper of the two middle
// values is returned, not their mean: 1, 2, 3, 4 gives index 2, so 3. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Joins the dimensions with an x: {1, 128, 128, 3} becomes "1x128x128x3". An empty shape gives an
// empty text.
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
    const auto slash = name.rfind("functional_1/");
    // 13 is the length of "functional_1/", so "a/functional_1/conv" becomes "conv"; change both
    // together. A name without that part is returned whole.
    return slash == std::string::npos ? name : name.substr(slash + 13);
}

// Measures one model in three ways on the same numbers and prints its tables. Returns false, after
// a message on stderr, if the file is missing or our executor does not take the model.
bool profileModel(const std::filesystem::path& file, int side, int runs, bool listLayers) {
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "no model %s (run scripts/setup)\n", file.string().c_str());
        return false;
    }
    cv::dnn::Net opencv = cv::dnn::readNetFromONNX(file.string());
    opencv.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    opencv.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    cv::dnn::Net ours = vertavo::readNetWithOwnLayers(file.string());
    // Taken from OpenCV's net and used for ours as well, so both nets must keep the same output
    // names.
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

    // One picture, rows, columns, then channels last. This order is what lets the picture below
    // share the memory.
    const std::vector<int> shape{1, side, side, 3};
    cv::Mat input(4, shape.data(), CV_32F);
    // The fixed seed gives the same noise in every start of the program, so the figures of two
    // starts compare the same input.
    cv::RNG(7).fill(input, cv::RNG::UNIFORM, -1.0, 1.0);
    // A header over the input's own floats, not a copy: side rows of side three-channel pixels are
    // laid out just as the 1 x side x side x 3 blob. The input must therefore outlive the picture.
    const cv::Mat picture(side, side, CV_32FC3, input.ptr<float>());
    // Five unrecorded rounds, so that the allocation and set-up done by the first passes stay out
    // of the figures.
    for (int i = 0; i < 5; ++i) {
        runOnce(opencv, input, outputs, nullptr);
        runOnce(ours, input, outputs, nullptr);
        (void)runGraph(*graph, picture, graphOutputs);
    }
    Profile theirs;
    Profile own;
    std::vector<double> executorMs;
    // All three take turns within each round, so a change in the machine's load or clock falls on
    // them about equally.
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
    // Keyed by the type in OpenCV's net even where ours uses another type, so both times in a row
    // cover the same layers.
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
        const double a = theirs.layerMs[name] / runs;
        // Matched by layer name, not by position. A name our net did not report would be added
        // here with 0 ms.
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
            // Shapes are worked out from the input shape alone; the list shows just the first
            // input and first output of a layer.
            opencv.getLayerShapes(netInput, id, in, out);
            std::string shapes = in.empty() ? "" : shapeText(in[0]);
            shapes += " -> " + (out.empty() ? "" : shapeText(out[0]));
            // The type printed is our net's, found through the name because its ids need not equal
            // those of OpenCV's net.
            std::printf("%-4d %-22s %-44s %-26s %9.4f %9.4f\n", id,
                        ours.getLayer(ours.getLayerId(name))->type.c_str(),
                        shortName(name).substr(0, 44).c_str(), shapes.c_str(), a, b);
        }
    }
    std::printf("%-14s %7s %10s %10s\n", "layer type", "layers", "OpenCV ms", "ours ms");
    // A map stays ordered by its key, so the rows are copied out to be sorted by OpenCV's time,
    // the slowest type first.
    std::vector<std::pair<std::string, Row>> rows(byType.begin(), byType.end());
    std::sort(rows.begin(), rows.end(),
              [](const auto& x, const auto& y) { return x.second.opencvMs > y.second.opencvMs; });
    for (const auto& [type, row] : rows) {
        std::printf("%-14s %7d %10.3f %10.3f\n", type.c_str(), row.layers, row.opencvMs,
                    row.oursMs);
    }
    std::printf("%-14s %7s %10.3f %10.3f\n", "all", "", all.opencvMs, all.oursMs);
    return true;
}

}  // namespace

// Returns 2 for a bad argument and 1 if either model could not be profiled.
int main(int argc, char** argv) {
    cv::setNumThreads(1);
    int runs = 200;
    bool listLayers = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--layers") {
            listLayers = true;
        } else if (std::atoi(arg.c_str()) > 0) {
            // Only a count above zero gets here; "0" or a word falls through to the usage text.
            // profileModel divides by this count, so it must not be zero.
            runs = std::atoi(arg.c_str());
        } else {
            std::fprintf(stderr, "usage: %s [RUNS] [--layers]\n", argv[0]);
            return 2;
        }
    }
    const std::filesystem::path models = vertavo::installedModelDirectory();
    bool ok = profileModel(models / vertavo::BlazeFaceDetector::frontModelFileName,
                           vertavo::BlazeFaceDetector::frontInputSide, runs, listLayers);
    // The call stands to the left of && so that the second model is profiled even when the first
    // one failed; with ok first it would be skipped.
    ok = profileModel(models / vertavo::BlazeFaceDetector::modelFileName,
                      vertavo::BlazeFaceDetector::backInputSide, runs, listLayers) &&
         ok;
    // Read after both profiles, since it reports on what the runs on this thread have taken.
    std::printf("\nour executor's arena shared by both models on this thread: %.1f KiB\n",
                static_cast<double>(vertavo::BlazeFaceGraph::threadArenaBytes()) / 1024);
    return ok ? 0 : 1;
}
