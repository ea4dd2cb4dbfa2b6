// Real photographs, composed into camera-like sequences, through the real detector and engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "camera/blaze_face_detector.h"
#include "camera/frame_analysis.h"
#include "camera/haar_face_detector.h"
#include "camera/tracking_face_detector.h"
#include "core/posture_engine.h"
#include "support/face_sequence.h"

namespace vertavo {
namespace {

using testing::FaceSequence;
using testing::FaceSequenceComposer;
using testing::FaceSequenceOptions;

// What the detector measured in one frame, and what the engine made of it. The index in the list
// is the frame's index in the sequence, which the checks on slouchBegin and slouchEnd rely on.
struct Reading {
    PoseMeasurement measurement;
    Evaluation evaluation;
};

// One reading per frame, 0.5 s apart, calibrating from the first frame; the detector hears of the
// run and the calibration as the pipeline tells it.
std::vector<Reading> replay(FaceDetector& detector, const FaceSequence& sequence) {
    PostureEngine engine;
    const PostureSettings settings;
    // Time is simulated: it moves on by the sample interval per frame, so nothing waits and the
    // result does not depend on the machine's speed.
    WallTime now = 1'000'000;
    detector.beginRun(settings.sampleInterval);
    // Calibration starts at the same time as the first sample, so frame 0 already counts towards
    // it.
    engine.beginCalibration(now);
    detector.setCalibrating(true);
    std::vector<Reading> readings;
    for (const auto& frame : sequence.frames) {
        const PoseMeasurement m = FrameAnalysis::analyze(detector, frame.image);
        readings.push_back({m, engine.sample(m.ratio, now, settings)});
        // Told after the evaluation, so the frame that completes the calibration was still
        // analysed in calibrating mode and the next one is the first without it.
        if (readings.back().evaluation.state != DetectionState::calibrating) {
            detector.setCalibrating(false);
        }
        now += settings.sampleInterval;
    }
    return readings;
}

// One entry per reading for failure messages, such as "20:slouching(0.4)!". A ratio of -1 stands
// for no reading, and "!" marks a reminder.
std::string timeline(const std::vector<Reading>& readings) {
    std::ostringstream out;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        out << i << ":" << name(readings[i].evaluation.state) << "("
            << readings[i].measurement.ratio.value_or(-1) << ")"
            << (readings[i].evaluation.shouldNudge ? "!" : "") << " ";
    }
    return out.str();
}

struct SequenceCase {
    const char* photo;
    const char* detector;
};

class RealFacePosture : public ::testing::TestWithParam<SequenceCase> {
  protected:
    // Any name other than "tracking" and "blazeface" loads the Haar detector.
    void SetUp() override {
        std::string error;
        if (std::string(GetParam().detector) == "tracking") {
            detector = TrackingFaceDetector::load(
                std::filesystem::path(VERTAVO_SHARE_DIR) / "models", &error);
        } else if (std::string(GetParam().detector) == "blazeface") {
            detector = BlazeFaceDetector::load(std::filesystem::path(VERTAVO_SHARE_DIR) / "models" /
                                                   BlazeFaceDetector::modelFileName,
                                               &error);
        } else {
            detector = HaarFaceDetector::load(HaarFaceDetector::defaultCascadeFile(), &error);
        }
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the body may
        // use the detector without checking it.
        ASSERT_TRUE(detector) << error << " (run scripts/setup)";
    }
    // GoogleTest builds a new fixture for each test, so a detector that remembers earlier frames
    // starts fresh with every photo.
    std::unique_ptr<FaceDetector> detector;
};

TEST_P(RealFacePosture, CalibratesConfirmsTheSlouchRemindsAndRecovers) {
    FaceSequenceOptions options;
    options.photo = GetParam().photo;
    const FaceSequence sequence = FaceSequenceComposer::uprightSlouchUpright(options);
    const std::vector<Reading> readings = replay(*detector, sequence);
    // Adds the whole timeline to each failure below, which otherwise would name only one reading.
    SCOPED_TRACE(timeline(readings));

    // Calibration takes the first 20 readings and succeeds.
    const auto calibrated = std::find_if(readings.begin(), readings.end(), [](const Reading& r) {
        return r.evaluation.calibratedBaseline.has_value();
    });
    // Stops here if calibration never completed, because the iterator is used as a position
    // further down.
    ASSERT_NE(calibrated, readings.end());
    // Positions count from 0, so the twentieth reading is number 19.
    EXPECT_EQ(calibrated - readings.begin(), PostureEngine::calibrationTarget - 1);

    const std::size_t begin = sequence.slouchBegin;
    const std::size_t end = sequence.slouchEnd;
    // Covers the slouch as well: a lowered head must still be measured, or the engine would have
    // nothing to judge.
    for (std::size_t i = 0; i < readings.size(); ++i) {
        EXPECT_TRUE(readings[i].measurement.ratio) << "no reading at " << i;
        EXPECT_EQ(readings[i].measurement.hint, FrameAnalysis::validReadingHint);
    }

    // Upright before the slouch: good, no reminder.
    for (std::size_t i = calibrated - readings.begin() + 1; i < begin; ++i) {
        EXPECT_EQ(readings[i].evaluation.state, DetectionState::good) << "reading " << i;
        EXPECT_FALSE(readings[i].evaluation.shouldNudge) << "reading " << i;
    }
    // Confirmed within 3 readings of the slouch starting, and it lasts with one reminder.
    std::size_t confirmed = begin;
    // Finds the first slouching reading. The search ends with the slouch, so a confirmation that
    // comes only afterwards does not count.
    while (confirmed < end && readings[confirmed].evaluation.state != DetectionState::slouching) {
        ++confirmed;
    }
    // The reading at `begin` is the first one slouched, so begin, begin + 1 and begin + 2 are
    // accepted.
    EXPECT_LT(confirmed, begin + 3);
    // The reminder has to come with the confirming reading itself, not with a later one.
    EXPECT_TRUE(readings[confirmed].evaluation.shouldNudge);
    for (std::size_t i = confirmed; i < end; ++i) {
        EXPECT_EQ(readings[i].evaluation.state, DetectionState::slouching) << "reading " << i;
    }
    // Recovered within 3 readings after it ends, then good with no reminder to the end.
    std::size_t recovered = end;
    // Waits for good in particular; any other state on the way there counts as not yet recovered.
    while (recovered < readings.size() &&
           readings[recovered].evaluation.state != DetectionState::good) {
        ++recovered;
    }
    EXPECT_LT(recovered, end + 3);
    for (std::size_t i = recovered; i < readings.size(); ++i) {
        // Once recovered, a single reading that falls back fails the test.
        EXPECT_EQ(readings[i].evaluation.state, DetectionState::good) << "reading " << i;
        EXPECT_FALSE(readings[i].evaluation.shouldNudge) << "reading " << i;
    }
}

// Haar finds both frontal photos, so the fallback is held to the same timeline.
INSTANTIATE_TEST_SUITE_P(Photos, RealFacePosture,
                         ::testing::Values(SequenceCase{"astronaut.png", "tracking"},
                                           SequenceCase{"grace_hopper.jpg", "tracking"},
                                           SequenceCase{"astronaut.png", "blazeface"},
                                           SequenceCase{"grace_hopper.jpg", "blazeface"},
                                           SequenceCase{"astronaut.png", "haar"},
                                           SequenceCase{"grace_hopper.jpg", "haar"}),
                         [](const auto& info) {
                             std::string photo = info.param.photo;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the photo is cut at its first dot or underscore:
                             // "grace_hopper.jpg" with "haar" becomes "grace_haar". Photos that
                             // share their first word would collide.
                             photo = photo.substr(0, photo.find_first_of("._"));
                             return photo + "_" + info.param.detector;
                         });

class RealFaceYawGate : public ::testing::TestWithParam<const char*> {};

// A face turned sideways is found but must not be measured, since its proportions would spoil the
// baseline. The same replay is used, but here the engine gets no ratio at all.
TEST_P(RealFaceYawGate, TheProfileNeverGivesAReadingAndCalibrationWaits) {
    std::string error;
    const std::filesystem::path models = std::filesystem::path(VERTAVO_SHARE_DIR) / "models";
    std::unique_ptr<FaceDetector> detector;
    if (std::string(GetParam()) == "tracking") {
        detector = TrackingFaceDetector::load(models, &error);
    } else {
        detector = BlazeFaceDetector::load(models / BlazeFaceDetector::modelFileName, &error);
    }
    ASSERT_TRUE(detector) << error;
    FaceSequenceOptions options;
    options.photo = "camera.png";
    // 8 + 4 frames, half a second apart, cover 6 s. That is far less than the 45 s after which a
    // calibration without readings gives up, so the state must still be calibrating at the last
    // frame.
    options.uprightFrames = 8;
    options.slouchedFrames = 4;
    options.recoveredFrames = 0;
    const std::vector<Reading> readings =
        replay(*detector, FaceSequenceComposer::uprightSlouchUpright(options));
    for (const Reading& r : readings) {
        EXPECT_FALSE(r.measurement.ratio);
        // Compared word for word, so a frame refused with a different hint fails too.
        EXPECT_EQ(r.measurement.hint,
                  "Face the camera so we can get a steady head-position reading.");
        EXPECT_EQ(r.evaluation.state, DetectionState::calibrating);
    }
}

INSTANTIATE_TEST_SUITE_P(Detectors, RealFaceYawGate, ::testing::Values("tracking", "blazeface"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vertavo
