#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "camera/face_detector_factory.h"
#include "core/posture_settings.h"
#include "ratio_file_reader.h"

namespace vertavo {

// The second form of the command line: a video file or a folder of images instead of --ratios.
struct VideoArguments {
    // The VIDEO or IMAGE_DIR argument; absent in the ratio form.
    std::optional<std::string> input;
    std::optional<double> fps;
    FaceDetectorKind detector = FaceDetectorKind::tracking;
    // Everything else, for the ratio form's parser (its flags apply to both forms).
    std::vector<std::string> remaining;
    std::optional<std::string> error;
};

// Takes the input path, --fps and --detector out of the arguments. With --help anywhere, passes
// everything on untouched.
[[nodiscard]] VideoArguments splitVideoArguments(const std::vector<std::string>& arguments);

[[nodiscard]] const char* videoReplayUsage();
[[nodiscard]] const char* videoReplayHelp();

// Runs every frame of the input through a file-backed capture session and the real camera
// pipeline with the chosen detector, on the recording's time: a calibration samples every 0.5 s
// from the first frame, then the settings' interval applies. Each analysed frame becomes one
// reading with its hint, at its frame time. Says on `log` which detector runs. An input that
// cannot be read, or none of whose frames decodes, gives an error and no readings.
[[nodiscard]] RatioFile readVideoReadings(const VideoArguments& arguments,
                                          const PostureSettings& settings, std::ostream& log);

}  // namespace vertavo
