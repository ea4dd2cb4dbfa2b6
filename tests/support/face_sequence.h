#pragma once

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace vertavo::testing {

// Folder with the public-domain test photos fetched by scripts/setup (astronaut.png,
// grace_hopper.jpg, and camera.png, a three-quarter profile).
[[nodiscard]] std::filesystem::path testPhotosDirectory();

enum class Pose {
    upright,
    // The head lower in the frame and larger (nearer the screen), as when sinking in the chair.
    slouched,
};

struct FaceSequenceOptions {
    std::string photo = "astronaut.png";
    int uprightFrames = 30;    // before the slouch
    int slouchedFrames = 20;   // the slouch
    int recoveredFrames = 20;  // upright again afterwards
    // Slouch: the head falls by this share of the frame height and grows by this factor.
    double slouchDrop = 0.15;
    double slouchGrowth = 1.10;
    // Per-frame jitter: shift (share of the frame), scale, gain (share) and noise (sigma, 8-bit).
    double jitterShift = 0.01;
    double jitterScale = 0.01;
    double jitterGain = 0.08;
    double noiseSigma = 5.0;
    std::uint32_t seed = 1;
};

struct FaceSequenceFrame {
    cv::Mat image;  // 640x480 BGR (CV_8UC3)
    Pose pose = Pose::upright;
};

struct FaceSequence {
    std::vector<FaceSequenceFrame> frames;
    // Indices of the first slouched frame and of the first upright frame after it.
    std::size_t slouchBegin = 0;
    std::size_t slouchEnd = 0;
};

// Builds 640x480 camera-like frames from one photo: the photo is placed on a grey background,
// moved and scaled for the pose, then jittered, gain-changed and noised (all seeded, so every run
// gives the same frames). Making one sets OpenCV to one thread (cv::setNumThreads(1)), as the
// detectors do.
class FaceSequenceComposer {
  public:
    static constexpr int frameWidth = 640;
    static constexpr int frameHeight = 480;

    // Throws std::runtime_error when the photo cannot be read.
    explicit FaceSequenceComposer(
        const std::string& photo = "astronaut.png",
        const std::filesystem::path& photosDirectory = testPhotosDirectory(),
        std::uint32_t seed = 1);

    // One frame of the pose, with fresh jitter from the composer's seeded generator.
    [[nodiscard]] cv::Mat compose(Pose pose, const FaceSequenceOptions& options = {});
    // One frame without jitter, gain or noise.
    [[nodiscard]] cv::Mat composeExact(Pose pose, const FaceSequenceOptions& options = {}) const;

    // Upright, slouched, then upright again, as options describe.
    [[nodiscard]] static FaceSequence uprightSlouchUpright(
        const FaceSequenceOptions& options = {},
        const std::filesystem::path& photosDirectory = testPhotosDirectory());

  private:
    [[nodiscard]] cv::Mat place(Pose pose, const FaceSequenceOptions& options, double dx, double dy,
                                double scale) const;

    cv::Mat photo_;
    cv::RNG rng_;
};

// Writes the frames as zero-padded PNG files (frame-0000.png, …) into directory.
void writeFrames(const FaceSequence& sequence, const std::filesystem::path& directory);

}  // namespace vertavo::testing
