// Writes a camera-like recording of a real face for measuring the whole program: upright long
// enough to start and calibrate, then upright and slouched in turn (20 s and 10 s) to the end.
//
//   vertavo_compose_recording OUT.avi SECONDS [FPS]      (MJPG video, FPS default 15)
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "support/face_sequence.h"

namespace {

constexpr double kLeadSeconds = 15;
constexpr double kUprightSeconds = 20;
constexpr double kSlouchedSeconds = 10;

vertavo::testing::Pose poseAt(double t) {
    if (t < kLeadSeconds) {
        return vertavo::testing::Pose::upright;
    }
    const double inCycle = std::fmod(t - kLeadSeconds, kUprightSeconds + kSlouchedSeconds);
    return inCycle < kUprightSeconds ? vertavo::testing::Pose::upright
                                     : vertavo::testing::Pose::slouched;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: vertavo_compose_recording OUT.avi SECONDS [FPS]\n";
        return 2;
    }
    const std::string out = argv[1];
    const double seconds = std::atof(argv[2]);
    const double fps = argc == 4 ? std::atof(argv[3]) : 15.0;
    if (seconds <= 0 || fps <= 0) {
        std::cerr << "SECONDS and FPS must be positive numbers\n";
        return 2;
    }
    try {
        vertavo::testing::FaceSequenceComposer composer;
        cv::VideoWriter writer(out, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                               {vertavo::testing::FaceSequenceComposer::frameWidth,
                                vertavo::testing::FaceSequenceComposer::frameHeight});
        if (!writer.isOpened()) {
            std::cerr << "cannot write the video " << out << "\n";
            return 1;
        }
        const auto frames = static_cast<long>(seconds * fps);
        for (long i = 0; i < frames; ++i) {
            writer.write(composer.compose(poseAt(static_cast<double>(i) / fps)));
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
