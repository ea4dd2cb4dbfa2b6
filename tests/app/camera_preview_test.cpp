// The live preview's picture: aspect-fill cropping that follows every resize, rounded corners.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "app/camera_preview.h"
#include "camera/face_observation.h"

namespace vertavo {
namespace {

// Checks the part of the image that fills the view at one common scale, the larger of the width
// and height ratios, with the surplus cut equally from both ends. A 480 x 640 image in a 400 x 100
// view scales by 400/480, so the view covers 100 * 480/400 = 120 image rows, starting at (640 -
// 120) / 2 = 260.
TEST(CameraPreviewCrop, FillsTheViewCroppingTheLongerSideAroundTheCentre) {
    struct Case {
        const char* name;
        QSizeF image;
        QSizeF view;
        QRectF source;
    };
    // If either size has a zero side there is no ratio to work with, and the expected result is an
    // all-zero rectangle.
    const std::vector<Case> cases = {
        {"camera in the welcome window",
         {640, 480},
         {456, 170},
         {0, (480 - 640 * 170 / 456.0) / 2, 640, 640 * 170 / 456.0}},
        {"tall picture, wide view", {480, 640}, {400, 100}, {0, 260, 480, 120}},
        {"wide picture, tall view", {640, 480}, {100, 300}, {240, 0, 160, 480}},
        {"tall picture, taller view", {300, 600}, {100, 400}, {75, 0, 150, 600}},
        {"same shape", {640, 480}, {320, 240}, {0, 0, 640, 480}},
        {"square picture, wide view", {100, 100}, {200, 100}, {0, 25, 100, 50}},
        {"no view", {640, 480}, {0, 170}, {}},
        {"no picture", {0, 0}, {456, 170}, {}},
    };
    for (const auto& c : cases) {
        const QRectF source = CameraPreview::aspectFillSource(c.image, c.view);
        EXPECT_NEAR(source.x(), c.source.x(), 1e-9) << c.name;
        EXPECT_NEAR(source.y(), c.source.y(), 1e-9) << c.name;
        EXPECT_NEAR(source.width(), c.source.width(), 1e-9) << c.name;
        EXPECT_NEAR(source.height(), c.source.height(), 1e-9) << c.name;
    }
}

// A 300 x 100 frame of three bands: red, green, blue from left to right.
QImage bands() {
    // Each band has its own colour, so one pixel tells which third of the frame was drawn there
    // and whether left and right were swapped.
    QImage image(300, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 100, Qt::red);
    painter.fillRect(100, 0, 100, 100, Qt::green);
    painter.fillRect(200, 0, 100, 100, Qt::blue);
    return image;
}

TEST(CameraPreviewCrop, CentresOnAFocusAsFarAsTheImageAllows) {
    // A 4:3 frame in the 448 x 170 strip shows a band 242.9 rows high of its 480.
    const QSizeF image(640, 480);
    const QSizeF strip(448, 170);
    const double band = 640 * 170.0 / 448;
    const struct {
        const char* name;
        QPointF focus;
        double top;
    } cases[] = {
        {"centre", {320, 240}, 240 - band / 2},
        {"a face high up", {320, 150}, 150 - band / 2},
        {"at the very top: the band stays in the image", {320, 20}, 0},
        {"at the bottom", {320, 470}, 480 - band},
    };
    for (const auto& c : cases) {
        const QRectF source = CameraPreview::aspectFillSource(image, strip, c.focus);
        EXPECT_NEAR(source.top(), c.top, 1e-9) << c.name;
        EXPECT_NEAR(source.height(), band, 1e-9) << c.name;
        EXPECT_NEAR(source.left(), 0, 1e-9) << c.name;
        EXPECT_NEAR(source.width(), 640, 1e-9) << c.name;
    }
}

TEST(CameraPreviewCrop, FollowsTheFaceAStepPerFrameAndGoesBackToTheCentre) {
    CameraPreview preview(nullptr);
    preview.resize(448, 170);
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    const double band = 640 * 170.0 / 448;
    const double centred = 240 - band / 2;
    preview.setFrame(frame);
    EXPECT_NEAR(preview.shownSource().top(), centred, 1e-9);
    // Eyes near the top of the frame: the face's centre is 100 px from the top (box origin at
    // the bottom-left).
    const NormalizedRect face{0.4, 1 - (100 + 60) / 480.0, 0.2, 120 / 480.0};
    preview.setFrame(frame, face);
    // One step: a quarter of the way, not a jump.
    const double target = 100 - band / 2 < 0 ? 0 : 100 - band / 2;
    const double firstStep = preview.shownSource().top();
    EXPECT_LT(firstStep, centred);
    EXPECT_GT(firstStep, target);
    for (int i = 0; i < 40; ++i) {
        preview.setFrame(frame, face);
    }
    EXPECT_NEAR(preview.shownSource().top(), target, 0.5);
    // The whole face is in view.
    const double faceTop = 100 - 60;
    EXPECT_GE(faceTop, preview.shownSource().top());
    EXPECT_LE(faceTop + 120, preview.shownSource().bottom());
    // The face is lost: back to the centre, again step by step.
    preview.setFrame(frame);
    EXPECT_LT(preview.shownSource().top(), centred);
    for (int i = 0; i < 60; ++i) {
        preview.setFrame(frame);
    }
    EXPECT_NEAR(preview.shownSource().top(), centred, 0.5);
}

TEST(CameraPreviewDrawing, FillsEveryPixelAndFollowsEachResize) {
    CameraPreview preview(nullptr);
    preview.setFrame(bands());
    struct Case {
        QSize size;
        std::vector<std::pair<QPoint, QColor>> pixels;
    };
    // At 600 x 50 the scale is 2, so each band is 200 pixels wide and x = 2, 300 and 597 fall into
    // red, green and blue. At 40 x 200 it is also 2, and only frame columns 140 to 160 remain, all
    // of them green.
    const std::vector<Case> cases = {
        // Square: only the middle band, no bars at the sides.
        {{100, 100}, {{{1, 50}, Qt::green}, {{50, 1}, Qt::green}, {{98, 98}, Qt::green}}},
        // Wider than the frame: all three bands, not mirrored, cropped top and bottom.
        {{600, 50}, {{{2, 25}, Qt::red}, {{300, 1}, Qt::green}, {{597, 48}, Qt::blue}}},
        // Tall: the middle band again.
        {{40, 200}, {{{1, 1}, Qt::green}, {{38, 198}, Qt::green}}},
    };
    for (const auto& c : cases) {
        // The frame is set once, before the loop, so each new size must crop it afresh.
        preview.resize(c.size);
        const QImage shot = preview.grab().toImage();
        ASSERT_EQ(shot.size(), c.size);
        for (const auto& [point, colour] : c.pixels) {
            EXPECT_EQ(shot.pixelColor(point), colour) << c.size.width() << "x" << c.size.height()
                                                      << " at " << point.x() << "," << point.y();
        }
    }
}

TEST(CameraPreviewDrawing, CornersAreRoundedWhenAsked) {
    CameraPreview preview(nullptr);
    QImage white(64, 64, QImage::Format_RGB32);
    white.fill(Qt::white);
    preview.setFrame(white);
    preview.setCornerRadius(12);
    preview.resize(200, 100);
    QImage shot(preview.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's background is not painted, so pixels the preview
    // leaves out keep the transparent fill.
    preview.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The centre of this pixel is about 14.8 from the corner circle's centre at (12, 12), well
    // beyond the radius of 12.
    EXPECT_EQ(shot.pixelColor(1, 1).alpha(), 0);            // cut away
    EXPECT_EQ(shot.pixelColor(100, 1), QColor(Qt::white));  // the straight edge is whole
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::white));
}

}  // namespace
}  // namespace vertavo
