// The tracking detector on frames composed from real photos: the crop path, finding the face
// again, and the whole-frame looks that count the people in view.
#include "camera/tracking_face_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "camera/frame_analysis.h"
#include "support/face_sequence.h"

namespace vertavo {
namespace {

using testing::FaceSequenceComposer;
using testing::Pose;

constexpr double interval = 0.5;

std::unique_ptr<TrackingFaceDetector> loadTracker() {
    std::string error;
    auto detector =
        TrackingFaceDetector::load(std::filesystem::path(VERTAVO_SHARE_DIR) / "models", &error);
    EXPECT_TRUE(detector) << error << " (run scripts/setup)";
    return detector;
}

// A second, smaller person beside the astronaut, well away from the astronaut's crop.
cv::Mat withSecondFace(const cv::Mat& frame) {
    static const cv::Mat other = [] {
        const cv::Mat raw =
            cv::imread((testing::testPhotosDirectory() / "grace_hopper.jpg").string());
        if (raw.empty()) {
            throw std::runtime_error("missing test photo grace_hopper.jpg");
        }
        cv::Mat small;
        cv::resize(raw, small, {}, 0.3, 0.3, cv::INTER_AREA);
        return small;
    }();
    cv::Mat out = frame.clone();
    const cv::Rect at = cv::Rect(cv::Point(470, 10), other.size()) & cv::Rect({}, out.size());
    other(cv::Rect({}, at.size())).copyTo(out(at));
    return out;
}

struct Step {
    PoseMeasurement measurement;
    TrackingFaceDetector::Work work;
};

// What the pipeline tells the detector before a reading.
using Told = std::map<int, std::function<void(TrackingFaceDetector&)>>;

// One run of one reading per frame, with a calibration running from its start or not; `second`
// says which readings also show the second person.
std::vector<Step> run(TrackingFaceDetector& detector, int readings,
                      const std::function<bool(int)>& second, bool calibrating = false,
                      const Told& told = {}) {
    FaceSequenceComposer composer("astronaut.png");
    detector.setCalibrating(calibrating);
    detector.beginRun(interval);
    std::vector<Step> steps;
    for (int i = 0; i < readings; ++i) {
        if (const auto it = told.find(i); it != told.end()) {
            it->second(detector);
        }
        cv::Mat frame = composer.compose(Pose::upright);
        if (second(i)) {
            frame = withSecondFace(frame);
        }
        steps.push_back({FrameAnalysis::analyze(detector, frame), detector.work()});
    }
    return steps;
}

// The readings on which the back model looked at the whole frame.
std::vector<int> trackingLooks(const std::vector<Step>& steps) {
    std::vector<int> at;
    long before = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].work.backFrameRuns > before) {
            at.push_back(static_cast<int>(i));
        }
        before = steps[i].work.backFrameRuns;
    }
    return at;
}

std::string hints(const std::vector<Step>& steps) {
    std::ostringstream out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string_view h = steps[i].measurement.hint;
        out << i << ":"
            << (h == FrameAnalysis::validReadingHint   ? "ok"
                : h == FrameAnalysis::severalFacesHint ? "several"
                                                       : h.substr(0, 12))
            << " ";
    }
    return out.str();
}

TEST(TrackingFaceDetector, TheSecondPersonIsAFaceTheWholeFrameFinds) {
    // The fixture itself: the back model on the whole frame sees two faces.
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    FaceSequenceComposer composer("astronaut.png");
    std::string error;
    auto back = BlazeFaceDetector::load(
        std::filesystem::path(VERTAVO_SHARE_DIR) / "models" / BlazeFaceDetector::modelFileName,
        &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(FrameAnalysis::analyze(*back, withSecondFace(composer.compose(Pose::upright))).hint,
              FrameAnalysis::severalFacesHint);
}

TEST(TrackingFaceDetector, ReadsFromTheCropAndLooksAtTheWholeFrameEveryTenSeconds) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    const std::vector<Step> steps = run(*detector, 45, [](int) { return false; });
    SCOPED_TRACE(hints(steps));
    for (const Step& s : steps) {
        EXPECT_EQ(s.measurement.hint, FrameAnalysis::validReadingHint);
    }
    // Found once, then held: one crop run per reading and no further search.
    EXPECT_EQ(steps.back().work.acquisitions, 1);
    EXPECT_EQ(steps.back().work.cropRuns, 45);
    EXPECT_EQ(steps.back().work.frontFrameRuns, 1);
    // The back model at the first reading and then every 20 readings (10 s at 0.5 s).
    EXPECT_EQ(trackingLooks(steps), (std::vector<int>{0, 20, 40}));
}

// A delivered frame that records what the detector asks it for.
class AskedFrame final : public CaptureFrame {
  public:
    explicit AskedFrame(cv::Mat picture) : picture_(std::move(picture)) {}
    [[nodiscard]] cv::Size size() override { return picture_.size(); }
    [[nodiscard]] cv::Mat image() override {
        ++wholeImages;
        return picture_;
    }
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override {
        asked.push_back({area, reduction});
        return pictureRegion(picture_, area, reduction);
    }
    struct Ask {
        cv::Rect area;
        int reduction;
    };
    std::vector<Ask> asked;
    int wholeImages = 0;

  private:
    cv::Mat picture_;
};

TEST(TrackingFaceDetector, AsksTheFrameForTheCropAndForTheWholeFrameShrunkToEachModel) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    FaceSequenceComposer composer;
    detector->beginRun(interval);
    for (int i = 0; i < 22; ++i) {
        const TrackingFaceDetector::Work before = detector->work();
        const std::optional<cv::Rect> crop = detector->crop();
        AskedFrame frame(composer.compose(Pose::upright));
        const std::optional<PoseMeasurement> m = FrameAnalysis::analyze(*detector, frame);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->hint, FrameAnalysis::validReadingHint) << i;
        EXPECT_EQ(frame.wholeImages, 0) << i;  // the whole picture at full size: never
        const TrackingFaceDetector::Work& after = detector->work();
        std::vector<int> wanted;  // reductions, in the order asked
        if (after.frontFrameRuns > before.frontFrameRuns) {
            wanted.push_back(4);  // 160x120 for the front model's 128 pixels
        }
        if (after.backFrameRuns > before.backFrameRuns) {
            wanted.push_back(2);  // 320x240 for the back model's 256
        }
        std::vector<int> wholeAsks;
        for (const AskedFrame::Ask& a : frame.asked) {
            if (a.area.size() == reducedSize({640, 480}, a.reduction)) {
                wholeAsks.push_back(a.reduction);
            } else if (crop) {
                // The face (about 87 pixels) fills the front model's input from the crop itself.
                EXPECT_EQ(a.reduction, 1) << i;
                EXPECT_EQ(a.area, *crop) << i;
            }
        }
        std::sort(wanted.begin(), wanted.end());
        std::sort(wholeAsks.begin(), wholeAsks.end());
        EXPECT_EQ(wholeAsks, wanted) << i;
    }
    // A frame whose picture turns out missing is no reading at all, and nothing is tracked
    // from it.
    class Blank final : public CaptureFrame {
        [[nodiscard]] cv::Size size() override { return {}; }
        [[nodiscard]] cv::Mat image() override { return {}; }
        [[nodiscard]] cv::Mat region(const cv::Rect&, int) override { return {}; }
    } blank;
    EXPECT_FALSE(FrameAnalysis::analyze(*detector, blank));
    EXPECT_TRUE(detector->crop());
}

TEST(TrackingFaceDetector, APasserByBetweenTwoLooksDoesNotInterruptMonitoring) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    const std::vector<Step> steps = run(*detector, 20, [](int i) { return i >= 3 && i < 15; });
    SCOPED_TRACE(hints(steps));
    for (const Step& s : steps) {
        EXPECT_EQ(s.measurement.hint, FrameAnalysis::validReadingHint);
        EXPECT_TRUE(s.measurement.ratio);
    }
}

TEST(TrackingFaceDetector, ASecondPersonWhoStaysIsNoticedAtTheNextLookUntilTheyLeave) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    // In view from reading 3 to 29; the looks fall at readings 0 and 20.
    const std::vector<Step> steps = run(*detector, 34, [](int i) { return i >= 3 && i < 30; });
    SCOPED_TRACE(hints(steps));
    for (int i = 0; i < 34; ++i) {
        const bool noticed = i >= 20 && i < 30;
        EXPECT_EQ(steps[i].measurement.hint,
                  noticed ? FrameAnalysis::severalFacesHint : FrameAnalysis::validReadingHint)
            << "reading " << i;
        EXPECT_EQ(steps[i].measurement.ratio.has_value(), !noticed) << "reading " << i;
    }
}

// Only the monitor's word says a calibration runs: every reading looks then, whatever else the
// pipeline passes on (a settings change sends the interval again), and at no other time.
TEST(TrackingFaceDetector, WhileCalibratingEveryReadingCountsTheFaces) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    const auto settings = [](TrackingFaceDetector& d) { d.changeInterval(interval); };
    const auto newRun = [](TrackingFaceDetector& d) { d.beginRun(interval); };
    struct Case {
        const char* name;
        int readings;
        int calibrationEnds;  // the first reading after the calibration; 0 when none runs
        Told told;
        std::vector<int> second;   // readings that also show the second person
        std::vector<int> noticed;  // readings refused for it
        std::vector<int> laterLooks;
    };
    const Case cases[] = {
        // 12 and 30 fall between two looks, as they would without the change.
        {"settings while monitoring", 45, 0, {{5, settings}}, {12, 30}, {}, {0, 20, 40}},
        // A calibration's longest run is 45 s, 90 readings.
        {"settings while calibrating", 90, 90, {{10, settings}}, {5, 60, 88}, {5, 60, 88}, {}},
        {"a new run while calibrating", 30, 30, {{10, newRun}}, {25}, {25}, {}},
        // Then the next look is due 10 s after the last one.
        {"the calibration ends", 45, 20, {}, {18, 25}, {18}, {39}},
    };
    const auto holds = [](const std::vector<int>& v, int i) {
        return std::find(v.begin(), v.end(), i) != v.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Told told = c.told;
        if (c.calibrationEnds > 0 && c.calibrationEnds < c.readings) {
            told[c.calibrationEnds] = [](TrackingFaceDetector& d) { d.setCalibrating(false); };
        }
        const std::vector<Step> steps = run(
            *detector, c.readings, [&](int i) { return holds(c.second, i); }, c.calibrationEnds > 0,
            told);
        SCOPED_TRACE(hints(steps));
        for (int i = 0; i < c.readings; ++i) {
            EXPECT_EQ(steps[i].measurement.hint, holds(c.noticed, i)
                                                     ? FrameAnalysis::severalFacesHint
                                                     : FrameAnalysis::validReadingHint)
                << "reading " << i;
        }
        std::vector<int> looks(c.calibrationEnds);
        std::iota(looks.begin(), looks.end(), 0);
        looks.insert(looks.end(), c.laterLooks.begin(), c.laterLooks.end());
        EXPECT_EQ(trackingLooks(steps), looks);
    }
}

TEST(TrackingFaceDetector, FollowsASlowlyMovingHeadByMovingTheCropNotBySearching) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    FaceSequenceComposer composer("astronaut.png");
    detector->beginRun(interval);
    std::optional<cv::Rect> firstCrop;
    for (int i = 0; i < 40; ++i) {
        // 3 px to the right per reading, 117 px in all.
        const cv::Matx23d shift(1, 0, 3.0 * i, 0, 1, 0);
        cv::Mat frame;
        cv::warpAffine(composer.compose(Pose::upright), frame, shift, {640, 480}, cv::INTER_LINEAR,
                       cv::BORDER_REPLICATE);
        const FaceDetectionResult result = detector->detect(frame);
        ASSERT_EQ(result.faces.size(), 1U) << "reading " << i;
        EXPECT_EQ(FrameAnalysis::analyze(result).hint, FrameAnalysis::validReadingHint);
        if (!firstCrop) {
            firstCrop = detector->crop();
        }
    }
    const TrackingFaceDetector::Work& work = detector->work();
    EXPECT_EQ(work.acquisitions, 1);
    EXPECT_EQ(work.frontFrameRuns, 1);
    // Held still between moves: a crop that followed every reading would move 39 times.
    EXPECT_GE(work.recentres, 3);
    EXPECT_LE(work.recentres, 10);
    ASSERT_TRUE(firstCrop && detector->crop());
    EXPECT_GT(detector->crop()->x - firstCrop->x, 80);
}

TEST(TrackingFaceDetector, AHeadThatJumpsIsFoundAgainWithoutTheBackModel) {
    // A third of the crop's side cuts the face off at the crop's edge; more than its side takes
    // the face out of the crop (towards the frame's wider side).
    for (const bool outOfCrop : {false, true}) {
        SCOPED_TRACE(outOfCrop ? "out of the crop" : "cut off");
        auto detector = loadTracker();
        ASSERT_TRUE(detector);
        FaceSequenceComposer composer("astronaut.png");
        detector->beginRun(interval);
        const cv::Mat upright = composer.composeExact(Pose::upright);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(FrameAnalysis::analyze(*detector, upright).hint,
                      FrameAnalysis::validReadingHint);
        }
        ASSERT_TRUE(detector->crop());
        const cv::Rect before = *detector->crop();
        const TrackingFaceDetector::Work tracked = detector->work();

        const double towards = before.x + before.width / 2.0 > upright.cols / 2.0 ? -1.0 : 1.0;
        const double dx = towards * (outOfCrop ? before.width * 1.1 : before.width / 3.0);
        cv::Mat moved;
        cv::warpAffine(upright, moved, cv::Matx23d(1, 0, dx, 0, 1, 0), upright.size(),
                       cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        EXPECT_EQ(FrameAnalysis::analyze(*detector, moved).hint, FrameAnalysis::validReadingHint);
        const TrackingFaceDetector::Work& w = detector->work();
        EXPECT_EQ(w.acquisitions, tracked.acquisitions + 1);
        EXPECT_EQ(w.frontFrameRuns, tracked.frontFrameRuns + 1);
        EXPECT_EQ(w.backFrameRuns, tracked.backFrameRuns);
        ASSERT_TRUE(detector->crop());
        EXPECT_GT((detector->crop()->x - before.x) * towards, std::abs(dx) / 2);
    }
}

TEST(TrackingFaceDetector, ALostFaceIsSoughtCheaplyAndFoundAgainWhenItReturns) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    FaceSequenceComposer composer("astronaut.png");
    detector->beginRun(interval);
    ASSERT_EQ(FrameAnalysis::analyze(*detector, composer.compose(Pose::upright)).hint,
              FrameAnalysis::validReadingHint);
    const TrackingFaceDetector::Work tracked = detector->work();

    // An empty room for 30 readings (15 s).
    const cv::Mat empty(480, 640, CV_8UC3, cv::Scalar(96, 104, 112));
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(FrameAnalysis::analyze(*detector, empty).hint, FrameAnalysis::noFaceHint);
        EXPECT_FALSE(detector->crop());
    }
    const TrackingFaceDetector::Work& w = detector->work();
    EXPECT_EQ(w.frontFrameRuns - tracked.frontFrameRuns, 30);
    // The back model right after the loss and once 10 s later, not on every empty frame.
    EXPECT_EQ(w.backFrameRuns - tracked.backFrameRuns, 2);

    // Back in view: measured on the first frame, from a new crop.
    EXPECT_EQ(FrameAnalysis::analyze(*detector, composer.compose(Pose::upright)).hint,
              FrameAnalysis::validReadingHint);
    EXPECT_TRUE(detector->crop());
    EXPECT_EQ(detector->work().acquisitions, tracked.acquisitions + 1);
}

TEST(TrackingFaceDetector, ANewRunOrAnotherFrameSizeStartsAfresh) {
    auto detector = loadTracker();
    ASSERT_TRUE(detector);
    const cv::Mat frame = FaceSequenceComposer("grace_hopper.jpg").composeExact(Pose::upright);
    detector->beginRun(interval);
    const FaceDetectionResult first = detector->detect(frame);
    ASSERT_EQ(first.faces.size(), 1U);
    ASSERT_TRUE(detector->crop());

    detector->beginRun(interval);
    EXPECT_FALSE(detector->crop());

    // The same picture at twice the size: the old crop would read the wrong pixels.
    ASSERT_EQ(detector->detect(frame).faces.size(), 1U);
    cv::Mat larger;
    cv::resize(frame, larger, {1280, 960});
    const long acquisitions = detector->work().acquisitions;
    const FaceDetectionResult result = detector->detect(larger);
    ASSERT_EQ(result.faces.size(), 1U);
    EXPECT_EQ(detector->work().acquisitions, acquisitions + 1);
    EXPECT_NEAR(result.faces[0].boundingBox.y, first.faces[0].boundingBox.y, 0.01);
    EXPECT_NEAR(result.faces[0].boundingBox.height, first.faces[0].boundingBox.height, 0.01);
    ASSERT_TRUE(detector->crop());
    EXPECT_GT(detector->crop()->width, 2 * cvRound(first.faces[0].boundingBox.height * 480 * 1.5));
}

}  // namespace
}  // namespace vertavo
