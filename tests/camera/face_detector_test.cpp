/*
 * Checks that face detectors turn a camera picture into one normalized box, with its origin at the
 * bottom left, and that failures and fallbacks stay visible to the caller. A photo is pasted at a
 * known place on a grey frame and passed to detect, so the expected shift of the box follows from
 * plain arithmetic. The parameterized tests put the tracking, BlazeFace and Haar detectors through
 * the same contract, while separate tests cover yaw, colour order and the factory's choice of
 * detector. Detections in one test share a detector, so whatever it keeps between frames carries
 * over there but not into the next test. The model files must be present under the share
 * directory.
 */
#include "camera/face_detector.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <fstream>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/blaze_face_detector.h"
#include "camera/face_detector_factory.h"
#include "camera/frame_analysis.h"
#include "camera/haar_face_detector.h"
#include "camera/tracking_face_detector.h"
#include "support/face_sequence.h"

namespace vertavo {
namespace {

using testing::FaceSequenceComposer;
using testing::Pose;

TEST(NormalizedFromTopLeft, FlipsTheVerticalAxisAndScales) {
    // The lower edge becomes the origin, not the upper one: 1 - (48 + 96) / 480 = 0.7. Using the
    // top row alone would give 0.9.
    const NormalizedRect r = normalizedFromTopLeft({64, 48, 128, 96}, {640, 480});
    EXPECT_DOUBLE_EQ(r.x, 0.1);
    EXPECT_DOUBLE_EQ(r.y, 0.7);  // lower edge at row 144 of 480, counted from the top
    EXPECT_DOUBLE_EQ(r.width, 0.2);
    EXPECT_DOUBLE_EQ(r.height, 0.2);
    // A box resting on the last row has its lower edge at 0.
    EXPECT_DOUBLE_EQ(normalizedFromTopLeft({0, 380, 100, 100}, {640, 480}).y, 0.0);
    // An empty frame has no scale to divide by, so the result is the default rectangle rather than
    // infinities or NaN.
    EXPECT_EQ(normalizedFromTopLeft({0, 0, 10, 10}, {0, 0}), NormalizedRect{});
}

// A grey 640x480 frame with the photo scaled to `scale` and its top-left corner at `at`.
cv::Mat frameWithPhoto(const std::string& photo, double scale, cv::Point at) {
    // imread returns an empty Mat instead of throwing, so the check below is what turns a missing
    // file into a readable message.
    const cv::Mat raw = cv::imread((testing::testPhotosDirectory() / photo).string());
    if (raw.empty()) {
        throw std::runtime_error("missing test photo " + photo);
    }
    cv::Mat small;
    cv::resize(raw, small, {}, scale, scale, cv::INTER_AREA);
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(96, 104, 112));
    // The part of the photo that hangs over the frame is cut off. A 400x400 photo at {300, 160}
    // keeps only its left 340 columns and upper 320 rows.
    const cv::Rect target = cv::Rect(at, small.size()) & cv::Rect(0, 0, 640, 480);
    // Subtracting `at` converts the clipped area back to the photo's own coordinates, so a photo
    // placed at x = -20 starts from its column 20. The destination view already has the matching
    // size and type, so copyTo writes into the frame instead of allocating a new picture.
    small(cv::Rect(target.tl() - at, target.size())).copyTo(frame(target));
    return frame;
}

// Returns null after recording a failure when a model cannot be loaded. A fatal ASSERT needs a
// void function, so callers must assert the result themselves before using it.
std::unique_ptr<FaceDetector> load(FaceDetectorKind kind) {
    std::string error;
    std::unique_ptr<FaceDetector> detector;
    if (kind == FaceDetectorKind::tracking) {
        // The tracker is given the folder because it needs two model files; BlazeFace below is
        // given one file.
        detector =
            TrackingFaceDetector::load(std::filesystem::path(VERTAVO_SHARE_DIR) / "models", &error);
    } else if (kind == FaceDetectorKind::blazeFace) {
        detector = BlazeFaceDetector::load(
            std::filesystem::path(VERTAVO_SHARE_DIR) / "models" / BlazeFaceDetector::modelFileName,
            &error);
    } else {
        detector = HaarFaceDetector::load(HaarFaceDetector::defaultCascadeFile(), &error);
    }
    EXPECT_TRUE(detector) << error << " (run scripts/setup)";
    return detector;
}

// Records failures without stopping the test. With no face it returns a default observation, so
// callers can go on comparing without reading an empty list; with several it reports the count and
// returns the first.
FaceObservation onlyFace(FaceDetector& detector, const cv::Mat& frame) {
    const FaceDetectionResult result = detector.detect(frame);
    EXPECT_TRUE(result.ok()) << result.failure.value_or("");
    EXPECT_EQ(result.faces.size(), 1U);
    return result.faces.empty() ? FaceObservation{} : result.faces.front();
}

class EveryDetector : public ::testing::TestWithParam<FaceDetectorKind> {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests below can
        // dereference the detector unchecked.
        detector = load(GetParam());
        ASSERT_TRUE(detector);
    }
    std::unique_ptr<FaceDetector> detector;
};

TEST_P(EveryDetector, BoxFollowsTheFaceWithTheOriginAtTheBottomLeft) {
    // The same face high on the left, then 200 px right and 160 px lower.
    const FaceObservation high = onlyFace(*detector, frameWithPhoto("astronaut.png", 0.6, {0, 0}));
    const FaceObservation low =
        onlyFace(*detector, frameWithPhoto("astronaut.png", 0.6, {200, 160}));
    EXPECT_GT(high.boundingBox.y, 0.5);  // near the top edge, so far from the bottom
    // The expected shift is 0.3125 of the width, and the tolerance of 0.01 allows 6.4 pixels. On
    // the next line the sign is negative because moving down the picture lowers y.
    EXPECT_NEAR(low.boundingBox.x - high.boundingBox.x, 200.0 / 640, 0.01);
    EXPECT_NEAR(low.boundingBox.y - high.boundingBox.y, -160.0 / 480, 0.01);
    EXPECT_NEAR(low.boundingBox.height, high.boundingBox.height, 0.01);
    EXPECT_NEAR(low.boundingBox.width, high.boundingBox.width, 0.01);
    // A square face box stays square in pixels: width and height differ by the frame's aspect.
    EXPECT_NEAR(high.boundingBox.width * 640 / (high.boundingBox.height * 480), 1.0, 0.2);
}

TEST_P(EveryDetector, ReadsBgraLikeBgr) {
    const cv::Mat bgr = frameWithPhoto("grace_hopper.jpg", 0.5, {150, 30});
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    const FaceObservation a = onlyFace(*detector, bgr);
    // The same detector sees the same picture twice, so the tight tolerances also require that a
    // repeated still picture does not move the box.
    const FaceObservation b = onlyFace(*detector, bgra);
    EXPECT_NEAR(a.boundingBox.y, b.boundingBox.y, 1e-6);
    EXPECT_NEAR(a.boundingBox.height, b.boundingBox.height, 1e-6);
    EXPECT_NEAR(a.confidence, b.confidence, 1e-6);
}

TEST_P(EveryDetector, OtherLayoutsFailWithoutThrowing) {
    // The last frame has an accepted pixel type but three dimensions, so checking the type alone
    // would let it through.
    const std::array<int, 3> cube{4, 4, 4};
    for (const cv::Mat& frame : {cv::Mat(), cv::Mat(480, 640, CV_8UC1, cv::Scalar(0)),
                                 cv::Mat(480, 640, CV_16UC3, cv::Scalar::all(0)),
                                 cv::Mat(480, 640, CV_32FC4, cv::Scalar::all(0)),
                                 cv::Mat(3, cube.data(), CV_8UC3, cv::Scalar::all(0))}) {
        const FaceDetectionResult result = detector->detect(frame);
        // OpenCV sets rows and cols to -1 for more than two dimensions, so the message needs dims
        // to identify that frame.
        EXPECT_FALSE(result.ok()) << frame.dims << "-D " << frame.rows << "x" << frame.cols;
        EXPECT_TRUE(result.faces.empty());
        // A failure must keep its own hint: reporting it as a missing face would blame the scene
        // for a broken input.
        EXPECT_EQ(FrameAnalysis::analyze(result).hint, FrameAnalysis::detectorFailedHint);
    }
}

TEST_P(EveryDetector, FindsNoFaceInAnEmptyScene) {
    cv::Mat frame(480, 640, CV_8UC3);
    // The fixed seed gives the same noise on each run, so a false detection can be reproduced.
    cv::RNG rng(7);
    rng.fill(frame, cv::RNG::UNIFORM, cv::Scalar::all(60), cv::Scalar::all(190));
    cv::GaussianBlur(frame, frame, {0, 0}, 6);
    EXPECT_EQ(FrameAnalysis::analyze(detector->detect(frame)).hint, FrameAnalysis::noFaceHint);
}

TEST_P(EveryDetector, AnySizeOfFrame) {
    const cv::Mat frame = frameWithPhoto("astronaut.png", 0.9, {80, 0});
    cv::Mat wide;
    // Both sides double, so the 4:3 shape and therefore the normalized box stay the same.
    cv::resize(frame, wide, {1280, 960});
    const FaceObservation a = onlyFace(*detector, frame);
    const FaceObservation b = onlyFace(*detector, wide);
    EXPECT_NEAR(a.boundingBox.y, b.boundingBox.y, 0.01);
    EXPECT_NEAR(a.boundingBox.height, b.boundingBox.height, 0.01);
}

TEST_P(EveryDetector, WideAndTallFramesMapBackToTheSamePixels) {
    // The same picture inside a wider and a taller frame: the box must land on the same pixels,
    // whichever side the square model input pads.
    const cv::Mat frame = frameWithPhoto("astronaut.png", 0.9, {80, 0});
    const FaceObservation base = onlyFace(*detector, frame);
    // About one step of Haar's scale pyramid; a padding mistake shifts the box by far more.
    const double tolerance = 0.12 * base.boundingBox.height * 480;
    struct Border {
        int top, left, rows, cols;
    };
    // The first frame adds 80 columns on both the left and right, the second 60 rows both above
    // and below.
    for (const Border b : {Border{0, 80, 480, 800}, Border{60, 0, 600, 640}}) {
        cv::Mat bigger(b.rows, b.cols, CV_8UC3, cv::Scalar(96, 104, 112));
        frame.copyTo(bigger(cv::Rect(b.left, b.top, 640, 480)));
        const FaceObservation f = onlyFace(*detector, bigger);
        // Normalized values refer to the bigger frame, so they are scaled by its own size before
        // the border is taken off. A lower edge at row 240 of 480 moves to row 300 of 600: y is
        // 0.5 in both, and (1 - 0.5) * 600 - 60 gives 240 again.
        const double rows = b.rows;
        const double cols = b.cols;
        // Pixel lower edge and height, counted from the top of the original picture.
        EXPECT_NEAR((1 - f.boundingBox.y) * rows - b.top, (1 - base.boundingBox.y) * 480, tolerance)
            << b.cols << "x" << b.rows;
        EXPECT_NEAR(f.boundingBox.height * rows, base.boundingBox.height * 480, tolerance);
        EXPECT_NEAR(f.boundingBox.x * cols - b.left, base.boundingBox.x * 640, tolerance);
        EXPECT_NEAR(f.boundingBox.width * cols, base.boundingBox.width * 640, tolerance);
    }
}

TEST_P(EveryDetector, OddFramesAreReadNotRejected) {
    // A view into a wider picture (rows not contiguous) reads like the same pixels copied out.
    const cv::Mat frame = frameWithPhoto("astronaut.png", 0.9, {80, 0});
    cv::Mat wider(480, 900, CV_8UC3, cv::Scalar::all(0));
    frame.copyTo(wider(cv::Rect(130, 0, 640, 480)));
    const cv::Mat view = wider(cv::Rect(130, 0, 640, 480));
    // Guards the premise: each row of the view is followed by black margin pixels, so code that
    // ignores the row step would read a sheared picture. With contiguous rows the comparison would
    // prove nothing.
    ASSERT_FALSE(view.isContinuous());
    const FaceObservation a = onlyFace(*detector, frame);
    const FaceObservation b = onlyFace(*detector, view);
    EXPECT_NEAR(a.boundingBox.y, b.boundingBox.y, 1e-6);
    EXPECT_NEAR(a.boundingBox.height, b.boundingBox.height, 1e-6);
    // Tiny and extremely narrow frames hold no face but are no failure either.
    for (const cv::Mat& odd : {cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(90)),
                               cv::Mat(1, 3000, CV_8UC4, cv::Scalar::all(90)),
                               cv::Mat(3000, 1, CV_8UC3, cv::Scalar::all(90))}) {
        // Shrinking 3000 pixels to a few hundred by one factor leaves the other side far below one
        // pixel, and cv::resize rejects an empty target size. Such frames must still end as a
        // successful result without faces.
        const FaceDetectionResult result = detector->detect(odd);
        EXPECT_TRUE(result.ok()) << odd.rows << "x" << odd.cols << ": "
                                 << result.failure.value_or("");
        EXPECT_TRUE(result.faces.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Detectors, EveryDetector,
                         ::testing::Values(FaceDetectorKind::tracking, FaceDetectorKind::blazeFace,
                                           FaceDetectorKind::haar),
                         [](const auto& info) {
                             // gtest builds the test names from these and requires them to be
                             // unique. The last branch takes any remaining kind, so a newly added
                             // one needs its own name here.
                             return info.param == FaceDetectorKind::tracking    ? "Tracking"
                                    : info.param == FaceDetectorKind::blazeFace ? "BlazeFace"
                                                                                : "Haar";
                         });

TEST(BlazeFaceYaw, FrontalFacesReadNearZeroAndTheProfileBeyondTheGate) {
    auto detector = load(FaceDetectorKind::blazeFace);
    ASSERT_TRUE(detector);
    for (const char* photo : {"astronaut.png", "grace_hopper.jpg"}) {
        FaceSequenceComposer composer(photo);
        // Even frames are upright and odd ones slouched, so the yaw bound must hold in both
        // postures.
        for (int i = 0; i < 6; ++i) {
            const FaceObservation f =
                onlyFace(*detector, composer.compose(i % 2 ? Pose::slouched : Pose::upright));
            // Yaw is optional, so it is asserted before being dereferenced.
            ASSERT_TRUE(f.yaw) << photo;
            EXPECT_LT(std::abs(*f.yaw), 0.2) << photo;
        }
    }
    FaceSequenceComposer profile("camera.png");
    for (int i = 0; i < 6; ++i) {
        const cv::Mat frame = profile.compose(i % 2 ? Pose::slouched : Pose::upright);
        const FaceObservation f = onlyFace(*detector, frame);
        ASSERT_TRUE(f.yaw);
        // Yaw is an arctangent in radians: 0.75 is about 43 degrees, against about 11 degrees for
        // the frontal limit of 0.2. The sign is checked too, since a turn the other way would be
        // negative.
        EXPECT_GT(*f.yaw, 0.75);
        // This overload runs the detector again on the same frame, tying the measured yaw to the
        // hint that is given for it.
        EXPECT_EQ(FrameAnalysis::analyze(*detector, frame).hint, FrameAnalysis::faceTurnedHint);
    }
}

TEST(BlazeFaceInput, FeedsTheModelItsOwnColourOrder) {
    // The model was trained on RGB: the same frame with red and blue swapped scores lower.
    auto detector = load(FaceDetectorKind::blazeFace);
    ASSERT_TRUE(detector);
    for (const char* photo : {"astronaut.png", "grace_hopper.jpg"}) {
        FaceSequenceComposer composer(photo);
        for (int i = 0; i < 4; ++i) {
            const cv::Mat frame = composer.compose(i % 2 ? Pose::slouched : Pose::upright);
            cv::Mat swapped;
            // The detector takes its input as BGR, so the swapped picture reaches the model with
            // red and blue exchanged. The margin of 0.01 below keeps a mere rounding difference
            // from passing as proof of the right order.
            cv::cvtColor(frame, swapped, cv::COLOR_BGR2RGB);
            EXPECT_GT(onlyFace(*detector, frame).confidence,
                      onlyFace(*detector, swapped).confidence + 0.01F)
                << photo << " frame " << i;
        }
    }
}

TEST(BlazeFaceYaw, SignAndDegenerateKeypoints) {
    // Right eye, left eye, nose, mouth, right ear, left ear (right = image-left), in pixels.
    auto keypoints = [](double noseX, double leftEarX = 260) {
        return std::array<cv::Point2d, 6>{
            {{180, 200}, {220, 200}, {noseX, 230}, {200, 260}, {140, 210}, {leftEarX, 210}}};
    };
    EXPECT_NEAR(*BlazeFaceDetector::yawFromKeypoints(keypoints(200)), 0.0, 1e-12);
    // Nose halfway from the middle to the image-right ear: atan(0.5 / 1.35).
    EXPECT_NEAR(*BlazeFaceDetector::yawFromKeypoints(keypoints(230)), std::atan(0.5 / 1.35), 1e-12);
    EXPECT_LT(*BlazeFaceDetector::yawFromKeypoints(keypoints(170)), 0.0);
    // Both ears at (140, 210) leave no width to measure the nose against, so there is no yaw
    // rather than a division by zero. A NaN coordinate must likewise give no value, because NaN
    // would fail any later comparison silently.
    EXPECT_FALSE(BlazeFaceDetector::yawFromKeypoints(keypoints(200, 140)));  // ears coincide
    EXPECT_FALSE(BlazeFaceDetector::yawFromKeypoints(keypoints(std::nan(""))));
}

TEST(HaarFaces, ReportNoYaw) {
    auto detector = load(FaceDetectorKind::haar);
    ASSERT_TRUE(detector);
    const FaceObservation f =
        onlyFace(*detector, FaceSequenceComposer("astronaut.png").composeExact(Pose::upright));
    // An absent yaw means unknown, which differs from 0, the reading of a frontal face.
    EXPECT_FALSE(f.yaw);
    EXPECT_GT(f.confidence, 0.5F);
    EXPECT_LT(f.confidence, 1.0F);
}

TEST(FaceDetectorFactory, LoadsTheModelsFromTheGivenFolder) {
    const std::filesystem::path models = std::filesystem::path(VERTAVO_SHARE_DIR) / "models";
    const FaceDetectorChoice choice =
        makeFaceDetector(FaceDetectorKind::tracking, models, HaarFaceDetector::loadDefault);
    EXPECT_EQ(choice.detector->name(), "blazeface-tracking");
    // The whole text is compared, so a successful load must not carry a fallback reason in
    // parentheses.
    EXPECT_EQ(choice.description, "face detector: blazeface-tracking");
    const FaceDetectorChoice whole =
        makeFaceDetector(FaceDetectorKind::blazeFace, models, HaarFaceDetector::loadDefault);
    EXPECT_EQ(whole.detector->name(), "blazeface");
    EXPECT_EQ(whole.description, "face detector: blazeface");
}

TEST(FaceDetectorFactory, FallsBackToHaarWhenTheModelIsMissingOrBroken) {
    // The steps share this folder and build on each other: first it is empty, then it holds a
    // broken model, then a good back model without the front one.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path models = dir.path().toStdString();

    const FaceDetectorChoice missing =
        makeFaceDetector(FaceDetectorKind::blazeFace, models, HaarFaceDetector::loadDefault);
    EXPECT_EQ(missing.detector->name(), "haar");
    // The detector in use comes first and the reason follows, so the text shows both that a
    // fallback happened and why.
    EXPECT_NE(missing.description.find("face detector: haar (BlazeFace model not found"),
              std::string::npos)
        << missing.description;

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // factory tries to load it.
    std::ofstream(models / BlazeFaceDetector::modelFileName) << "not a model";
    const FaceDetectorChoice broken =
        makeFaceDetector(FaceDetectorKind::blazeFace, models, HaarFaceDetector::loadDefault);
    EXPECT_EQ(broken.detector->name(), "haar");
    EXPECT_NE(broken.description.find("could not be loaded"), std::string::npos)
        << broken.description;
    // The fallback still measures faces.
    const PoseMeasurement m = FrameAnalysis::analyze(
        *broken.detector, FaceSequenceComposer("astronaut.png").composeExact(Pose::upright));
    // The ratio is optional, so having one shows that the fallback found a usable face and did not
    // merely load.
    EXPECT_TRUE(m.ratio);

    // The tracker needs both models: with the back one present but not the front one, Haar.
    std::filesystem::copy_file(
        std::filesystem::path(VERTAVO_SHARE_DIR) / "models" / BlazeFaceDetector::modelFileName,
        models / BlazeFaceDetector::modelFileName,
        std::filesystem::copy_options::overwrite_existing);
    // The copy above must be allowed to overwrite, since the broken file still has that name and
    // copy_file would otherwise throw.
    const FaceDetectorChoice half =
        makeFaceDetector(FaceDetectorKind::tracking, models, HaarFaceDetector::loadDefault);
    EXPECT_EQ(half.detector->name(), "haar");
    // The description must name the front file, so a user can tell which of the two models is
    // absent.
    EXPECT_NE(half.description.find(BlazeFaceDetector::frontModelFileName), std::string::npos)
        << half.description;
}

TEST(FaceDetectorFactory, HaarOnRequest) {
    // The model folder is empty because Haar does not need it. Being asked for, it is no fallback,
    // and the description gives no reason.
    const FaceDetectorChoice choice =
        makeFaceDetector(FaceDetectorKind::haar, {}, HaarFaceDetector::loadDefault);
    EXPECT_EQ(choice.detector->name(), "haar");
    EXPECT_EQ(choice.description, "face detector: haar");
}

}  // namespace
}  // namespace vertavo
