/*
 * Turns a video or image folder into the same readings a ratio file gives, so the rest of the
 * replay can treat both alike. splitVideoArguments takes out what belongs to this form and
 * rewrites the rest into a command line parseReplayOptions accepts. readVideoReadings then steps
 * the camera pipeline frame by frame: it delivers one, waits until the pipeline is idle, and takes
 * what the callbacks left in shared variables under a mutex. An engine of its own follows the
 * readings just to switch the pipeline from the calibration cadence to the normal one.
 */
#include "video_input.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include <opencv2/core/utils/logger.hpp>

#include "camera/camera_pipeline.h"
#include "camera/file_capture_session.h"
#include "camera/haar_face_detector.h"
#include "core/posture_engine.h"
#include "platform/linux/installed_paths.h"

namespace vertavo {

namespace {

// Has to list the same flags as parseReplayOptions. With one left out, its value would reach the
// input check in splitVideoArguments and be taken for the video path.
bool takesValue(const std::string& flag) {
    return flag == "--ratios" || flag == "--settings" || flag == "--interval" ||
           flag == "--tolerance" || flag == "--threshold" || flag == "--cooldown";
}

}  // namespace

VideoArguments splitVideoArguments(const std::vector<std::string>& arguments) {
    VideoArguments out;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            out.remaining = arguments;
            return out;
        }
    }
    auto fail = [&](std::string text) {
        out.error = std::move(text);
        return out;
    };
    bool ratios = false;
    bool fpsGiven = false;
    // detector has a default value, so only this flag shows whether --detector was given.
    bool detectorGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--fps" || a == "--detector") {
            if (i + 1 >= arguments.size()) {
                return fail(a + " needs a value");
            }
            const std::string& value = arguments[++i];
            if (a == "--fps") {
                const std::optional<double> fps = parseFiniteNumber(value);
                // Zero is refused along with negatives because frame i is placed at i / F seconds.
                if (!fps || !(*fps > 0)) {
                    return fail("--fps needs a positive number, got \"" + value + "\"");
                }
                out.fps = fps;
                fpsGiven = true;
            } else if (value == "tracking" || value == "blazeface" || value == "haar") {
                out.detector = value == "tracking"    ? FaceDetectorKind::tracking
                               : value == "blazeface" ? FaceDetectorKind::blazeFace
                                                      : FaceDetectorKind::haar;
                detectorGiven = true;
            } else {
                return fail("--detector needs tracking, blazeface or haar, got \"" + value + "\"");
            }
            continue;
        }
        if (takesValue(a)) {
            // Said here: otherwise the input's stand-in below would be taken as the value.
            if (i + 1 >= arguments.size()) {
                return fail(a + " needs a value");
            }
            ratios = ratios || a == "--ratios";
            out.remaining.push_back(a);
            out.remaining.push_back(arguments[++i]);
            continue;
        }
        // An empty argument counts as an input too. A path that begins with a dash has to be
        // written as ./-clip.mp4 to get here.
        if (a.empty() || a.front() != '-') {
            if (out.input) {
                return fail("unexpected second input \"" + a + "\"");
            }
            out.input = a;
            continue;
        }
        out.remaining.push_back(a);  // the ratio form's parser names unknown flags
    }
    if (out.input && ratios) {
        return fail("give either --ratios FILE or a VIDEO|IMAGE_DIR, not both");
    }
    if (!out.input && (fpsGiven || detectorGiven)) {
        return fail(std::string(fpsGiven ? "--fps" : "--detector") +
                    " applies only to a VIDEO or IMAGE_DIR");
    }
    if (out.input) {
        // The ratio form's parser wants an input; the path stands in for it.
        out.remaining.push_back("--ratios");
        out.remaining.push_back(*out.input);
    }
    return out;
}

// Starts with spaces in place of "Usage:" so that it reads on after replayUsage, whose options the
// last line calls "above".
const char* videoReplayUsage() {
    return "       vertavo-replay VIDEO|IMAGE_DIR [--fps F] [--detector tracking|blazeface|haar]\n"
           "                      [the settings and output options above]\n";
}

const char* videoReplayHelp() {
    return R"(
Video and images
  vertavo-replay VIDEO|IMAGE_DIR [--fps F] [--detector NAME] [options above]
  VIDEO                 A video file OpenCV can read; frame i is at i / F seconds, F being
                        the file's own frame rate unless --fps is given.
  IMAGE_DIR             A folder of images (png, jpg, jpeg, bmp, tif, tiff, webp, ppm, pgm),
                        sorted by name, one frame each at --fps (default 2).
  --detector NAME       tracking (the default: BlazeFace following the face on a crop),
                        blazeface (BlazeFace on every whole frame) or haar. Without the
                        BlazeFace models the Haar detector runs; stderr says which one does.
  The frames pass through Vertavo's own camera pipeline and face measurement, on the
  recording's time: a calibration begins at the first frame and samples every 0.5 s, then the
  interval applies. Frames the pipeline does not admit give no reading. Every reading line
  also carries the frame's hint:
    {"t":0.5,"ratio":0.61,"state":"good","nudge":false,"baseline":0.6,"hint":"…"}
  An input that cannot be read exits with status 2 and prints nothing on stdout.
)";
}

RatioFile readVideoReadings(const VideoArguments& arguments, const PostureSettings& settings,
                            std::ostream& log) {
    RatioFile result;
    if (!arguments.input) {
        result.error = "no VIDEO or IMAGE_DIR given";
        return result;
    }
    // Our own message says what went wrong with the input; OpenCV's decoder chatter would bury it.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // Set by onEnd, which may run on another thread than the loop that reads it.
    std::atomic<bool> ended{false};
    FileCaptureSession::Options options;
    options.source = *arguments.input;
    options.fps = arguments.fps;
    // Frames come only when deliverNext asks for them, which keeps the recording's clock in step
    // with the analysis.
    options.pacing = FileCaptureSession::Pacing::manual;
    options.onEnd = [&ended] { ended = true; };
    std::string error;
    const std::shared_ptr<FileCaptureSession> session =
        FileCaptureSession::create(std::move(options), error);
    if (!session) {
        result.error = error;
        return result;
    }

    // Callbacks run on the camera queue; the main thread reads after waitUntilIdle().
    std::mutex mutex;
    // The callbacks hold references to these three, so they and the mutex are declared before the
    // pipeline and destroyed after it.
    std::vector<ReplayReading> pending;
    std::optional<std::string> status;
    std::string detectorDescription;
    const std::shared_ptr<Clock> clock = session->clock();
    const FaceDetectorKind kind = arguments.detector;
    CameraPipeline pipeline(
        session->devices(), session,
        [kind, models = installedModelDirectory(), &mutex, &detectorDescription] {
            FaceDetectorChoice choice =
                makeFaceDetector(kind, models, HaarFaceDetector::loadDefault);
            const std::lock_guard lock(mutex);
            detectorDescription = choice.description;
            return std::move(choice.detector);
        },
        clock);
    pipeline.setOnSample([&](const PoseMeasurement& m, std::int64_t) {
        const std::lock_guard lock(mutex);
        // The clock is the session's, and the next frame is not asked for until the pipeline is
        // idle, so uptime() still gives the time of the frame just measured.
        pending.push_back({clock->uptime(), m.ratio, m.hint});
    });
    pipeline.setOnStatus(
        [&](const std::optional<std::string>& e, const std::optional<std::string>&, std::int64_t) {
            const std::lock_guard lock(mutex);
            // Assigned even when empty, so a later report without an error clears an earlier one.
            status = e;
        });

    pipeline.start(1, PostureEngine::calibrationInterval);
    // As the monitor does when a calibration begins.
    pipeline.setCalibrating(true);
    pipeline.waitUntilIdle();
    {
        const std::lock_guard lock(mutex);
        log << "vertavo-replay: " << detectorDescription << '\n';
        if (status) {
            result.error = *arguments.input + ": " + *status;
            return result;
        }
    }

    // One frame at a time, so a cadence change lands before the next frame as it would live.
    // A shadow engine fed the same readings tells when the calibration ends. Like the printed
    // timeline it begins calibrating at the first reading, which comes later than the first frame
    // when that frame holds no image.
    PostureEngine engine;
    bool calibrationBegun = false;
    // ended is tested only between rounds, so readings that come with the last delivery are still
    // handled below.
    while (!ended) {
        session->deliverNext(pipeline.queue(), 1);
        pipeline.waitUntilIdle();
        std::vector<ReplayReading> arrived;
        {
            const std::lock_guard lock(mutex);
            // Empties pending and takes the batch in one step. The loop below then calls into the
            // pipeline without holding the mutex its callbacks need.
            arrived.swap(pending);
            if (status) {  // the session stopped delivering
                result.error = *arguments.input + ": " + *status;
                // Earlier readings are dropped as well: an input that fails midway gives an error
                // and no partial result.
                result.readings.clear();
                return result;
            }
        }
        for (ReplayReading& reading : arrived) {
            if (!calibrationBegun) {
                engine.beginCalibration(reading.t);
                calibrationBegun = true;
            }
            // Taken before sample so that the step out of calibrating shows up, whether the
            // calibration succeeded or failed. From the next frame on, the pipeline then uses the
            // interval that samplingInterval gives for the new state.
            const bool wasCalibrating = engine.state() == DetectionState::calibrating;
            (void)engine.sample(reading.ratio, reading.t, settings);
            if (wasCalibrating && engine.state() != DetectionState::calibrating) {
                pipeline.setInterval(samplingInterval(engine.state(), settings));
                pipeline.setCalibrating(false);
            }
            result.readings.push_back(std::move(reading));
        }
    }
    pipeline.stop(2);
    pipeline.waitUntilIdle();
    if (result.readings.empty()) {
        // Every frame the pipeline took held no image: nothing of the input could be decoded.
        result.error = *arguments.input + ": no frame could be read";
    }
    return result;
}

}  // namespace vertavo
