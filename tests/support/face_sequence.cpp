#include "support/face_sequence.h"

#include <algorithm>
#include <cstdio>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace vertavo::testing {

namespace {
// The photo's height in the upright frame, as a share of the frame height: the photos show head
// and shoulders, so this puts the face at a typical webcam size.
constexpr double uprightPhotoHeight = 0.95;
const cv::Scalar background(96, 104, 112);
}  // namespace

std::filesystem::path testPhotosDirectory() {
    return std::filesystem::path(VERTAVO_TEST_ASSETS) / "photos";
}

FaceSequenceComposer::FaceSequenceComposer(const std::string& photo,
                                           const std::filesystem::path& photosDirectory,
                                           std::uint32_t seed)
    : rng_(seed) {
    // One thread, as the detectors run: OpenCV's worker pool is invisible to ThreadSanitizer and
    // would make threaded tests that compose frames report its internals.
    cv::setNumThreads(1);
    const std::filesystem::path file = photosDirectory / photo;
    photo_ = cv::imread(file.string(), cv::IMREAD_COLOR);
    if (photo_.empty()) {
        throw std::runtime_error("cannot read test photo " + file.string() +
                                 " (run scripts/setup)");
    }
}

cv::Mat FaceSequenceComposer::place(Pose pose, const FaceSequenceOptions& options, double dx,
                                    double dy, double scale) const {
    const double w = frameWidth;
    const double h = frameHeight;
    double s = uprightPhotoHeight * h / photo_.rows * scale;
    // Upright: the photo centred horizontally, its top slightly below the frame's top.
    double cx = w / 2;
    double top = 0.03 * h;
    if (pose == Pose::slouched) {
        // Grow about the upper third (where the face is) and sink.
        const double anchor = top + photo_.rows * s / 3;
        s *= options.slouchGrowth;
        top = anchor - photo_.rows * s / 3 + options.slouchDrop * h;
    }
    cx += dx * w;
    top += dy * h;
    const cv::Matx23d m(s, 0, cx - photo_.cols * s / 2, 0, s, top);
    cv::Mat frame;
    cv::warpAffine(photo_, frame, m, cv::Size(frameWidth, frameHeight), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, background);
    return frame;
}

cv::Mat FaceSequenceComposer::composeExact(Pose pose, const FaceSequenceOptions& options) const {
    return place(pose, options, 0, 0, 1);
}

cv::Mat FaceSequenceComposer::compose(Pose pose, const FaceSequenceOptions& options) {
    const double dx = rng_.uniform(-options.jitterShift, options.jitterShift);
    const double dy = rng_.uniform(-options.jitterShift, options.jitterShift);
    const double scale = 1 + rng_.uniform(-options.jitterScale, options.jitterScale);
    const double gain = 1 + rng_.uniform(-options.jitterGain, options.jitterGain);
    cv::Mat frame = place(pose, options, dx, dy, scale);
    cv::Mat noisy;
    frame.convertTo(noisy, CV_32FC3, gain);
    if (options.noiseSigma > 0) {
        cv::Mat noise(noisy.size(), CV_32FC3);
        rng_.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(options.noiseSigma));
        noisy += noise;
    }
    noisy.convertTo(frame, CV_8UC3);  // saturates
    return frame;
}

FaceSequence FaceSequenceComposer::uprightSlouchUpright(
    const FaceSequenceOptions& options, const std::filesystem::path& photosDirectory) {
    FaceSequenceComposer composer(options.photo, photosDirectory, options.seed);
    FaceSequence sequence;
    auto add = [&](Pose pose, int count) {
        for (int i = 0; i < count; ++i) {
            sequence.frames.push_back({composer.compose(pose, options), pose});
        }
    };
    add(Pose::upright, options.uprightFrames);
    sequence.slouchBegin = sequence.frames.size();
    add(Pose::slouched, options.slouchedFrames);
    sequence.slouchEnd = sequence.frames.size();
    add(Pose::upright, options.recoveredFrames);
    return sequence;
}

void writeFrames(const FaceSequence& sequence, const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    for (std::size_t i = 0; i < sequence.frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.png", i);
        if (!cv::imwrite((directory / name).string(), sequence.frames[i].image)) {
            throw std::runtime_error("cannot write " + (directory / name).string());
        }
    }
}

}  // namespace vertavo::testing
