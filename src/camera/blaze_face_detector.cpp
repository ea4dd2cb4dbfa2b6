#include "camera/blaze_face_detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "camera/area_shrink.h"
#include "camera/blaze_face_graph.h"
#include "camera/blaze_face_layers.h"

namespace vertavo {

namespace {

constexpr int keypointCount = 6;
constexpr int regressorWidth = 16;  // box (4) and six keypoints (12)
// Candidates below this score never reach the analysis (which keeps only faces above 0.5).
constexpr float candidateScore = 0.5F;
constexpr double mergeOverlap = 0.3;
// Divides the ear-axis offset of the nose; see earYaw.
constexpr double yawScale = 1.35;

// The two anchor grids, in both models: 16x16 cells with 2 anchors, 8x8 cells with 6.
struct Grid {
    int cells;
    int anchorsPerCell;
};
constexpr std::array<Grid, 2> grids{{{16, 2}, {8, 6}}};

struct Candidate {
    // Normalised to the model input, origin top-left.
    double cx, cy, w, h;
    std::array<cv::Point2d, keypointCount> keypoints;
    float score;
};

double overlap(const Candidate& a, const Candidate& b) {
    const double ax0 = a.cx - a.w / 2, ax1 = a.cx + a.w / 2;
    const double ay0 = a.cy - a.h / 2, ay1 = a.cy + a.h / 2;
    const double bx0 = b.cx - b.w / 2, bx1 = b.cx + b.w / 2;
    const double by0 = b.cy - b.h / 2, by1 = b.cy + b.h / 2;
    const double iw = std::max(0.0, std::min(ax1, bx1) - std::max(ax0, bx0));
    const double ih = std::max(0.0, std::min(ay1, by1) - std::max(ay0, by0));
    const double inter = iw * ih;
    const double uni = a.w * a.h + b.w * b.h - inter;
    return uni > 0 ? inter / uni : 0.0;
}

// Weighted non-maximum suppression: each cluster becomes the score-weighted average of its
// members, with the highest member's score.
std::vector<Candidate> merge(std::vector<Candidate> candidates) {
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<Candidate> merged;
    std::vector<bool> used(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (used[i]) {
            continue;
        }
        Candidate sum{};
        double weight = 0.0;
        for (std::size_t j = i; j < candidates.size(); ++j) {
            if (used[j] || overlap(candidates[i], candidates[j]) <= mergeOverlap) {
                continue;
            }
            used[j] = true;
            const double s = candidates[j].score;
            sum.cx += s * candidates[j].cx;
            sum.cy += s * candidates[j].cy;
            sum.w += s * candidates[j].w;
            sum.h += s * candidates[j].h;
            for (int k = 0; k < keypointCount; ++k) {
                sum.keypoints[k] += s * candidates[j].keypoints[k];
            }
            weight += s;
        }
        sum.cx /= weight;
        sum.cy /= weight;
        sum.w /= weight;
        sum.h /= weight;
        for (auto& k : sum.keypoints) {
            k /= weight;
        }
        sum.score = candidates[i].score;
        merged.push_back(sum);
    }
    return merged;
}

// Yaw from the nose's offset from the midpoint between the ears, along the ear axis, in units of
// half the ear span; positive when the face turns toward the image's right. Keypoints are in
// frame pixels so the axis keeps its true direction. Frontal test faces read within +-0.16 at
// every size from 0.07 to 0.75 of the frame height, the three-quarter profile 0.84 to 1.23 from
// 0.09 up; the same offset along the eye axis read higher on mildly turned heads, so the ears
// decide.
std::optional<double> earYaw(const std::array<cv::Point2d, keypointCount>& k) {
    const cv::Point2d rightEar = k[4];
    const cv::Point2d leftEar = k[5];
    const cv::Point2d nose = k[2];
    const cv::Point2d axis = leftEar - rightEar;
    const double span = std::hypot(axis.x, axis.y);
    if (!(span > 1e-6)) {
        return std::nullopt;
    }
    const cv::Point2d unit = axis / span;
    const cv::Point2d mid = (leftEar + rightEar) * 0.5;
    const double t = (nose - mid).dot(unit) / (span / 2);
    const double yaw = std::atan(t / yawScale);
    // Damaged keypoints give no estimate rather than a number no comparison can judge.
    if (!std::isfinite(yaw)) {
        return std::nullopt;
    }
    return yaw;
}

float sigmoid(float logit) {
    const float x = std::clamp(logit, -100.0F, 100.0F);
    return 1.0F / (1.0F + std::exp(-x));
}

}  // namespace

struct BlazeFaceDetector::Impl {
    int inputSide = backInputSide;
    // Ours, or else OpenCV's net, with why.
    std::unique_ptr<BlazeFaceGraph> graph;
    std::string openCvReason;
    cv::dnn::Net net;
    std::vector<cv::String> outputNames;
    cv::Mat fitted;
    cv::Mat letterbox;
    cv::Mat input;
    std::vector<cv::Mat> outputs;
};

std::unique_ptr<BlazeFaceDetector> BlazeFaceDetector::load(const std::filesystem::path& modelFile,
                                                           std::string* error, int inputSide,
                                                           Engine engine) {
    auto fail = [&](std::string text) -> std::unique_ptr<BlazeFaceDetector> {
        if (error) {
            *error = std::move(text);
        }
        return nullptr;
    };
    if (inputSide != backInputSide && inputSide != frontInputSide) {
        return fail("BlazeFace models take 128 or 256 pixels, not " + std::to_string(inputSide));
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(modelFile, ec)) {
        return fail("BlazeFace model not found: " + modelFile.string());
    }
    auto impl = std::make_unique<Impl>();
    impl->inputSide = inputSide;
    // Detection shares the machine with everything else; one thread is plenty at 2 Hz.
    cv::setNumThreads(1);
    if (engine == Engine::own) {
        impl->graph = BlazeFaceGraph::load(modelFile.string(), inputSide, &impl->openCvReason);
    } else {
        impl->openCvReason = "OpenCV DNN asked for";
    }
    try {
        if (!impl->graph) {
            impl->net = readNetWithOwnLayers(modelFile.string());
        }
        if (!impl->graph && impl->net.empty()) {
            return fail("BlazeFace model could not be loaded: " + modelFile.string());
        }
        impl->outputNames = {"Identity", "Identity_1", "Identity_2", "Identity_3"};
        // The exported names carry a ":0" suffix in some exports; take whatever the net has.
        std::vector<cv::String> unconnected;
        if (impl->graph) {
            unconnected.assign(impl->graph->outputNames().begin(),
                               impl->graph->outputNames().end());
        } else {
            unconnected = impl->net.getUnconnectedOutLayersNames();
        }
        if (unconnected.size() == 4) {
            std::sort(unconnected.begin(), unconnected.end());
            impl->outputNames = unconnected;
        }
    } catch (const cv::Exception& e) {
        return fail("BlazeFace model could not be loaded: " + std::string(e.what()));
    }
    auto detector = std::unique_ptr<BlazeFaceDetector>(new BlazeFaceDetector(std::move(impl)));
    // A trial run proves the graph works here and pays the first-inference cost up front. A
    // picture of the input's own size: a camera-sized one would only grow the heap for good.
    const FaceDetectionResult trial =
        detector->detect(cv::Mat(inputSide, inputSide, CV_8UC3, cv::Scalar(0)));
    if (!trial.ok()) {
        return fail("BlazeFace model does not run: " + *trial.failure);
    }
    return detector;
}

std::optional<double> BlazeFaceDetector::yawFromKeypoints(
    const std::array<cv::Point2d, 6>& keypoints) {
    return earYaw(keypoints);
}

BlazeFaceDetector::BlazeFaceDetector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BlazeFaceDetector::~BlazeFaceDetector() = default;

int BlazeFaceDetector::inputSide() const {
    return impl_->inputSide;
}

const std::string& BlazeFaceDetector::openCvReason() const {
    return impl_->openCvReason;
}

std::vector<BlazeFaceDetector::Face> BlazeFaceDetector::detectFaces(const cv::Mat& frame) {
    if (frame.empty() || frame.dims != 2 || frame.depth() != CV_8U ||
        (frame.channels() != 3 && frame.channels() != 4)) {
        throw std::invalid_argument("frame is not a 2-D 8-bit BGR or BGRA image");
    }
    {
        Impl& m = *impl_;
        const int inputSide = m.inputSide;
        // Fit the frame into the square input, centred, padded black.
        const double scale = static_cast<double>(inputSide) / std::max(frame.cols, frame.rows);
        const int fitW = std::max(1, static_cast<int>(std::lround(frame.cols * scale)));
        const int fitH = std::max(1, static_cast<int>(std::lround(frame.rows * scale)));
        const int padX = (inputSide - fitW) / 2;
        const int padY = (inputSide - fitH) / 2;
        // Shrunk first, then put in the model's channel order: the same pixels as the other way
        // round, for the price of converting the model input alone.
        shrinkByArea(frame, m.fitted, cv::Size(fitW, fitH));
        m.letterbox.create(inputSide, inputSide, CV_8UC3);
        m.letterbox.setTo(cv::Scalar::all(0));
        cv::Mat inside = m.letterbox(cv::Rect(padX, padY, fitW, fitH));
        cv::cvtColor(m.fitted, inside,
                     frame.channels() == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB);
        if (m.graph) {
            // Ours reads the 8-bit picture, scaling it on the way in.
            m.graph->run(m.letterbox, m.outputs);
        } else {
            m.letterbox.convertTo(m.input, CV_32FC3, 1.0 / 127.5, -1.0);
            // The model takes NHWC: wrap the continuous image as a 1 x S x S x 3 tensor.
            const std::array<int, 4> shape{1, inputSide, inputSide, 3};
            cv::Mat blob(4, shape.data(), CV_32F, m.input.ptr<float>());
            m.net.setInput(blob);
            m.net.forward(m.outputs, m.outputNames);
        }
        if (m.outputs.size() != 4) {
            throw std::runtime_error("unexpected model outputs");
        }

        std::vector<Candidate> candidates;
        for (std::size_t g = 0; g < grids.size(); ++g) {
            const Grid grid = grids[g];
            const int count = grid.cells * grid.cells * grid.anchorsPerCell;
            const cv::Mat& scores = m.outputs[g];
            const cv::Mat& boxes = m.outputs[g + 2];
            if (scores.total() != static_cast<std::size_t>(count) ||
                boxes.total() != static_cast<std::size_t>(count) * regressorWidth) {
                throw std::runtime_error("unexpected model output shape");
            }
            const auto* s = scores.ptr<float>();
            const auto* r = boxes.ptr<float>();
            for (int i = 0; i < count; ++i) {
                const float score = sigmoid(s[i]);
                if (!(score > candidateScore)) {
                    continue;
                }
                const int cell = i / grid.anchorsPerCell;
                const int column = cell % grid.cells;
                const int row = cell / grid.cells;
                const double ax = (column + 0.5) / grid.cells;
                const double ay = (row + 0.5) / grid.cells;
                const float* v = r + static_cast<std::ptrdiff_t>(i) * regressorWidth;
                Candidate c{};
                c.cx = ax + v[0] / inputSide;
                c.cy = ay + v[1] / inputSide;
                c.w = v[2] / static_cast<double>(inputSide);
                c.h = v[3] / static_cast<double>(inputSide);
                for (int k = 0; k < keypointCount; ++k) {
                    c.keypoints[k] = {ax + v[4 + 2 * k] / inputSide, ay + v[5 + 2 * k] / inputSide};
                }
                c.score = score;
                if (c.w > 0 && c.h > 0) {
                    candidates.push_back(c);
                }
            }
        }

        std::vector<Face> faces;
        for (const Candidate& c : merge(std::move(candidates))) {
            // Model input (0..1) to frame pixels, undoing the padding and the scale.
            auto toFrame = [&](cv::Point2d p) {
                return cv::Point2d((p.x * inputSide - padX) / scale,
                                   (p.y * inputSide - padY) / scale);
            };
            Face face;
            face.score = c.score;
            face.box = cv::Rect2d(toFrame({c.cx - c.w / 2, c.cy - c.h / 2}),
                                  toFrame({c.cx + c.w / 2, c.cy + c.h / 2}));
            for (int k = 0; k < keypointCount; ++k) {
                face.keypoints[k] = toFrame(c.keypoints[k]);
            }
            faces.push_back(face);
        }
        return faces;
    }
}

FaceDetectionResult BlazeFaceDetector::detect(const cv::Mat& frame) {
    try {
        std::vector<FaceObservation> faces;
        for (const Face& f : detectFaces(frame)) {
            FaceObservation face;
            face.confidence = f.score;
            face.boundingBox = normalizedFromTopLeft(f.box, frame.size());
            face.yaw = yawFromKeypoints(f.keypoints);
            faces.push_back(face);
        }
        return FaceDetectionResult::found(std::move(faces));
    } catch (const std::exception& e) {
        return FaceDetectionResult::failed(e.what());
    }
}

}  // namespace vertavo
