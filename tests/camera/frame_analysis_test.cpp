/*
 * Checks how FrameAnalysis turns a detector's result into a PoseMeasurement, which pairs an
 * optional ratio with a hint for the user. A table of cases covers the route for found faces: weak
 * and small ones are dropped, the rest are counted, and a single face must pass the yaw gate
 * before its ratio is measured. The remaining tests cover a detector that reports failure or
 * throws, using ScriptedDetector to show that the next frame is unaffected.
 */
#include "camera/frame_analysis.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vertavo {
namespace {

// Only y and h shape a case: x is fixed and the width follows the height. Without a yaw the face
// passes the yaw gate, as the cases that expect a ratio show.
FaceObservation face(float confidence, double y, double h, std::optional<double> yaw = {}) {
    return {confidence, {0.4, y, h * 0.75, h}, yaw};
}

// A string_view does not convert to std::string implicitly, so the expected PoseMeasurement values
// need this step.
std::string hint(std::string_view text) {
    return std::string(text);
}

struct AnalysisCase {
    const char* name;
    std::vector<FaceObservation> faces;
    // Empty means that no ratio may be given at all, which differs from a ratio of zero.
    std::optional<double> ratio;
    // Views one of the text constants below, whose literals last for the whole program, so the
    // stored cases never dangle.
    std::string_view hint;
};

class FrameAnalysisTest : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(FrameAnalysisTest, FiltersCountsAndMeasures) {
    const AnalysisCase& c = GetParam();
    const PoseMeasurement m = FrameAnalysis::analyze(FaceDetectionResult::found(c.faces));
    EXPECT_EQ(m.hint, c.hint);
    // Stops the case on a mismatch, so both values exist when they are dereferenced below. The -1
    // only serves the failure message.
    ASSERT_EQ(m.ratio.has_value(), c.ratio.has_value()) << m.ratio.value_or(-1);
    if (c.ratio) {
        EXPECT_NEAR(*m.ratio, *c.ratio, 1e-9);
    }
}

// The user-visible texts, written out here so a changed word fails.
constexpr std::string_view valid =
    "Your face is visible. Stay comfortably upright while we learn your head position.";
constexpr std::string_view none =
    "Your face is not visible yet. Face the camera and use the preview to check your position "
    "and lighting.";
// Applies to faces left after filtering: a second face of height 0.07 or confidence 0.5 does not
// bring this text up.
constexpr std::string_view several =
    "More than one face is visible. Calibrate with just you in the camera view.";
// The limit works on the size of the yaw in either direction: 0.6 and -0.6 pass, 0.61 and -0.61 do
// not.
constexpr std::string_view turned = "Face the camera so we can get a steady head-position reading.";
// Expected for a single frontal face whose box gives no usable ratio, either too near the lower
// edge (y of 0.01 or 0.0101) or too tall (h of 0.86).
constexpr std::string_view distance =
    "Adjust your distance so your whole face fits clearly in the preview.";

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameAnalysisTest,
    ::testing::Values(
        AnalysisCase{"NoFaces", {}, std::nullopt, none},
        AnalysisCase{"ConfidenceExactlyHalfIgnored", {face(0.5F, 0.3, 0.2)}, std::nullopt, none},
        AnalysisCase{"ConfidenceJustAboveHalf", {face(0.50001F, 0.3, 0.2)}, 0.3, valid},
        AnalysisCase{"HeightBelowMinimumIgnored", {face(0.9F, 0.3, 0.0799)}, std::nullopt, none},
        AnalysisCase{"HeightAtMinimumCounts", {face(0.9F, 0.5, 0.08)}, 1.25, valid},
        AnalysisCase{
            "TwoFaces", {face(0.9F, 0.3, 0.2), face(0.8F, 0.6, 0.3)}, std::nullopt, several},
        AnalysisCase{"TwoFacesAtTheSamePlace",
                     {face(0.9F, 0.3, 0.2), face(0.9F, 0.3, 0.2)},
                     std::nullopt,
                     several},
        AnalysisCase{
            "SmallSecondFaceIgnored", {face(0.9F, 0.3, 0.2), face(0.9F, 0.6, 0.07)}, 0.3, valid},
        AnalysisCase{
            "UnsureSecondFaceIgnored", {face(0.5F, 0.6, 0.3), face(0.9F, 0.5, 0.25)}, 0.4, valid},
        AnalysisCase{"YawBeyondLimit", {face(0.9F, 0.3, 0.2, 0.61)}, std::nullopt, turned},
        AnalysisCase{"NegativeYawBeyondLimit", {face(0.9F, 0.3, 0.2, -0.61)}, std::nullopt, turned},
        AnalysisCase{"YawAtLimitPasses", {face(0.9F, 0.3, 0.2, 0.6)}, 0.3, valid},
        AnalysisCase{"NegativeYawAtLimitPasses", {face(0.9F, 0.3, 0.2, -0.6)}, 0.3, valid},
        // The yaw gate comes before the ratio: a turned face never asks to adjust distance.
        AnalysisCase{"TurnedAndBadBox", {face(0.9F, 0.005, 0.2, 1.0)}, std::nullopt, turned},
        AnalysisCase{"LowerEdgeTooLow", {face(0.9F, 0.01, 0.2)}, std::nullopt, distance},
        AnalysisCase{"RatioBelowWindow", {face(0.9F, 0.0101, 0.2)}, std::nullopt, distance},
        AnalysisCase{"FaceTooTall", {face(0.9F, 0.1, 0.86)}, std::nullopt, distance}),
    [](const auto& info) { return std::string(info.param.name); });

// The detector's own message, "broken", does not reach the user; the hint is a fixed text.
TEST(FrameAnalysis, DetectorFailureGivesTheDetectorHint) {
    const PoseMeasurement m = FrameAnalysis::analyze(FaceDetectionResult::failed("broken"));
    EXPECT_FALSE(m.ratio);
    EXPECT_EQ(m.hint,
              "The posture detector could not read this frame. Try better lighting or restart "
              "the camera.");
}

// A detector that fails (or throws) on chosen calls and finds one face otherwise.
class ScriptedDetector final : public FaceDetector {
  public:
    std::string name() const override { return "scripted"; }
    FaceDetectionResult detect(const cv::Mat&) override {
        // The counter is read before it is raised, so the first call fails, the second throws and
        // later ones find a face. One object has to serve the whole test for this order to hold.
        switch (calls_++) {
            case 0:
                return FaceDetectionResult::failed("cannot read");
            case 1:
                throw std::runtime_error("exploded");
            default:
                return FaceDetectionResult::found({face(0.9F, 0.3, 0.2)});
        }
    }

  private:
    int calls_ = 0;
};

TEST(FrameAnalysis, FailureAndExceptionAffectOnlyTheirFrame) {
    ScriptedDetector detector;
    // The content is irrelevant, since the scripted detector ignores the picture.
    const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar::all(0));
    EXPECT_EQ(FrameAnalysis::analyze(detector, frame),
              (PoseMeasurement{std::nullopt, hint(FrameAnalysis::detectorFailedHint)}));
    // The second call throws inside detect(). analyze() has to catch it and answer just as it does
    // for a reported failure.
    EXPECT_EQ(FrameAnalysis::analyze(detector, frame),
              (PoseMeasurement{std::nullopt, hint(FrameAnalysis::detectorFailedHint)}));
    // The third call gives the normal result, 0.2 * 0.3 / 0.2 = 0.3, so neither failure left
    // anything behind.
    const PoseMeasurement next = FrameAnalysis::analyze(detector, frame);
    ASSERT_TRUE(next.ratio);
    EXPECT_NEAR(*next.ratio, 0.3, 1e-9);
    EXPECT_EQ(next.hint,
              "Your face is visible. Stay comfortably upright while we learn your head position.");
}

}  // namespace
}  // namespace vertavo
