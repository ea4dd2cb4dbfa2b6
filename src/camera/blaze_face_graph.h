#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

namespace vertavo {

// A BlazeFace net run by our own kernels (blaze_face_kernels.h) instead of OpenCV DNN: built
// once from the net OpenCV parses, for one input size, it keeps the weights and a plan and
// nothing of OpenCV's. Its activations live in one arena per thread, shared by every net run on
// that thread and planned by liveness (a buffer is reused once its last reader has run), so a
// net holds no activation memory of its own. Channel padding by constant zeros, the input's
// layout change and the heads' reshaping are never materialised.
class BlazeFaceGraph {
  public:
    // The executor for the ONNX file's net with a square input of `side` pixels; absent, with the
    // reason in `reason`, when the file does not load or the net holds anything ours does not run.
    [[nodiscard]] static std::unique_ptr<BlazeFaceGraph> load(const std::string& onnxFile, int side,
                                                              std::string* reason);

    // The same for the net `make` returns, whose input is one NHWC image of the given size with
    // three channels.
    [[nodiscard]] static std::unique_ptr<BlazeFaceGraph> build(
        const std::function<cv::dnn::Net()>& make, int height, int width, std::string* reason);

    ~BlazeFaceGraph();
    BlazeFaceGraph(const BlazeFaceGraph&) = delete;
    BlazeFaceGraph& operator=(const BlazeFaceGraph&) = delete;

    // Runs the net on one image of the input's size with three channels, 8-bit (scaled by
    // 1 / 127.5 less 1 on the way in, as the BlazeFace models take them) or float (taken as they
    // are). `outputs` become the net's outputs in the order of outputNames(), in their shapes;
    // they are reused when they already have them. Throws std::invalid_argument for any other
    // image. Runs on any thread, several at once.
    void run(const cv::Mat& image, std::vector<cv::Mat>& outputs) const;

    // The net's outputs, sorted by name.
    [[nodiscard]] const std::vector<std::string>& outputNames() const;
    // The bytes of arena one run takes.
    [[nodiscard]] std::size_t arenaBytes() const;
    // The bytes of the calling thread's arena: the most any net run on it has taken.
    [[nodiscard]] static std::size_t threadArenaBytes();

    struct Plan;

  private:
    explicit BlazeFaceGraph(std::unique_ptr<Plan> plan);
    std::unique_ptr<Plan> plan_;
};

}  // namespace vertavo
