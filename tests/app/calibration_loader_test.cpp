// The calibration loader's arcs and its spinning arc, by computed values and by rendering.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "app/calibration_loader.h"
#include "notch/desktop_appearance.h"
#include "notch/manual_animation_driver.h"

namespace vertavo {
namespace {

const QColor kAccent(58, 97, 223);

TEST(CalibrationLoaderGeometry, ProgressArcStartsAtTheTopAndGrowsClockwiseFromTwoPercent) {
    struct Case {
        double progress;
        double share;
    };
    const std::vector<Case> cases = {
        {-0.3, 0.02}, {0.0, 0.02},  {0.01, 0.02},
        {0.02, 0.02}, {0.25, 0.25}, {0.5, 0.5},
        {1.0, 1.0},   {1.4, 1.0},   {std::numeric_limits<double>::quiet_NaN(), 0.02},
    };
    for (const auto& c : cases) {
        const CalibrationLoader::Arc arc = CalibrationLoader::progressArc(c.progress);
        EXPECT_DOUBLE_EQ(arc.startDegrees, 90.0) << c.progress;              // twelve o'clock
        EXPECT_NEAR(arc.spanDegrees, -360.0 * c.share, 1e-9) << c.progress;  // negative: clockwise
    }
    // The spinning arc covers 8 % to 72 % of the circle from three o'clock, turned clockwise.
    const CalibrationLoader::Arc still = CalibrationLoader::spinnerArc(0);
    EXPECT_NEAR(still.startDegrees, -28.8, 1e-9);
    EXPECT_NEAR(still.spanDegrees, -230.4, 1e-9);
    EXPECT_NEAR(CalibrationLoader::spinnerArc(90).startDegrees, -118.8, 1e-9);
}

TEST(CalibrationLoaderGeometry, SpinnerPoseGrowsOverEachTurnAndStandsStillOtherwise) {
    using Pose = CalibrationLoader::SpinnerPose;
    struct Case {
        double phase;
        bool inMotion;
        Pose pose;
    };
    const std::vector<Case> cases = {
        {0.0, true, {0, 0.94, 0.72}},
        {0.5, true, {180, 0.97, 0.86}},
        {1.0, true, {360, 1.0, 1.0}},
        {0.5, false, {0, 0.94, 0.72}},
    };
    for (const auto& c : cases) {
        const Pose pose = CalibrationLoader::poseAt(c.phase, c.inMotion);
        EXPECT_NEAR(pose.degrees, c.pose.degrees, 1e-9) << c.phase;
        EXPECT_NEAR(pose.scale, c.pose.scale, 1e-9) << c.phase;
        EXPECT_NEAR(pose.opacity, c.pose.opacity, 1e-9) << c.phase;
    }
}

// Renders the loader on white and tells whether the ring's outer part, at a clock angle
// (degrees from twelve o'clock, clockwise), shows the accent.
class RenderedLoader {
  public:
    explicit RenderedLoader(double progress) : image_(68, 68, QImage::Format_ARGB32) {
        CalibrationLoader loader(progress, kAccent, nullptr);
        image_.fill(Qt::white);
        loader.render(&image_);
    }
    [[nodiscard]] bool accentAt(double clockDegrees) const {
        // Outside the spinning arc (which is drawn smaller), inside the 6-wide track.
        const double radius = 32.5;
        const double a = clockDegrees * M_PI / 180;
        const QColor c =
            image_.pixelColor(static_cast<int>(std::lround(34 + radius * std::sin(a))),
                              static_cast<int>(std::lround(34 - radius * std::cos(a))));
        return c.blue() > c.red() + 60;
    }

  private:
    QImage image_;
};

TEST(CalibrationLoaderDrawing, ProgressArcIsDrawnFromTheTopClockwise) {
    const RenderedLoader quarter(0.25);
    EXPECT_TRUE(quarter.accentAt(10));
    EXPECT_TRUE(quarter.accentAt(45));
    EXPECT_TRUE(quarter.accentAt(80));
    EXPECT_FALSE(quarter.accentAt(135));
    EXPECT_FALSE(quarter.accentAt(315));  // left of the top: counter-clockwise is not drawn

    const RenderedLoader none(0);  // the 2 % arc just right of the top
    EXPECT_TRUE(none.accentAt(3.6));
    EXPECT_FALSE(none.accentAt(30));
    EXPECT_FALSE(none.accentAt(330));

    const RenderedLoader full(1.4);
    for (const double angle : {0.0, 90.0, 180.0, 270.0}) {
        EXPECT_TRUE(full.accentAt(angle)) << angle;
    }
}

TEST(CalibrationLoaderMotion, TurnsOncePerCycleAndStandsStillUnderReducedMotion) {
    testing::ManualAnimationDriver driver;
    FixedDesktopAppearance desktop(ColorScheme::light, false);
    QWidget host;
    auto* loader = new CalibrationLoader(0.3, kAccent, &desktop, &host);
    EXPECT_FALSE(loader->inMotion());  // not shown yet
    host.show();
    ASSERT_TRUE(loader->inMotion());
    driver.advanceBy(550);
    EXPECT_NEAR(loader->phase(), 0.5, 0.02);
    EXPECT_NEAR(loader->spinnerPose().degrees, 180, 8);
    driver.advanceBy(1100);  // a whole turn later: the same place in the next cycle
    EXPECT_NEAR(loader->phase(), 0.5, 0.02);

    desktop.set(ColorScheme::light, true);
    EXPECT_FALSE(loader->inMotion());
    EXPECT_FALSE(loader->isTurning());
    driver.advanceBy(300);
    EXPECT_EQ(loader->spinnerPose(), (CalibrationLoader::SpinnerPose{0, 0.94, 0.72}));

    desktop.set(ColorScheme::light, false);  // turning again
    driver.advanceBy(275);
    EXPECT_TRUE(loader->inMotion());
    EXPECT_GT(loader->phase(), 0.0);

    host.hide();  // a hidden window does not animate
    EXPECT_FALSE(loader->inMotion());
    EXPECT_FALSE(loader->isTurning());
    host.show();
    EXPECT_TRUE(loader->isTurning());
}

TEST(CalibrationLoaderMotion, ALoaderShownUnderReducedMotionNeverMoves) {
    testing::ManualAnimationDriver driver;
    const FixedDesktopAppearance desktop(ColorScheme::dark, true);
    CalibrationLoader loader(0.5, kAccent, &desktop);
    loader.show();
    driver.advanceBy(700);
    EXPECT_FALSE(loader.inMotion());
    const CalibrationLoader::SpinnerPose pose = loader.spinnerPose();
    EXPECT_EQ(pose.degrees, 0);
    EXPECT_LT(pose.scale, 1);    // slightly smaller
    EXPECT_LT(pose.opacity, 1);  // and dimmer
}

TEST(ActivitySpinnerMotion, TurnsOnlyWhileShownAndAllowedToMove) {
    testing::ManualAnimationDriver driver;
    FixedDesktopAppearance desktop(ColorScheme::light, false);
    QWidget host;
    auto* spinner = new ActivitySpinner(16, kAccent, &desktop, &host);
    EXPECT_FALSE(spinner->isTurning());
    host.show();
    EXPECT_TRUE(spinner->isTurning());
    desktop.set(ColorScheme::light, true);
    EXPECT_FALSE(spinner->isTurning());
    desktop.set(ColorScheme::light, false);
    EXPECT_TRUE(spinner->isTurning());
    spinner->hide();  // a step that is not shown costs no animation frames
    EXPECT_FALSE(spinner->isTurning());
}

}  // namespace
}  // namespace vertavo
