// The live preview over a real pipeline: the pipeline's display frames reach it only while it is
// shown, and showing, hiding or closing it never starts or stops the camera.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <memory>

#include "app/camera_preview.h"
#include "camera/camera_pipeline.h"
#include "camera/fake_capture_session.h"
#include "fakes/fake_clock.h"

namespace vertavo {
namespace {

using testing::FakeCaptureDevice;
using testing::FakeCaptureSession;
using testing::FakeClock;
using testing::FakeDeviceProvider;

// The preview over a real pipeline on the fake capture session.
class LivePreviewTest : public ::testing::Test {
  protected:
    LivePreviewTest() {
        session = std::make_shared<FakeCaptureSession>(clock.get());
        devices->setDefault(std::make_shared<FakeCaptureDevice>("cam-A"));
        pipeline = std::make_unique<CameraPipeline>(devices, session, nullptr, clock);
        session->setQueue(&pipeline->queue());
    }
    ~LivePreviewTest() override {
        pipeline.reset();
        QApplication::sendPostedEvents();
    }
    void settle() {
        pipeline->waitUntilIdle();
        QApplication::sendPostedEvents();
    }
    cv::Mat picture(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return {8, 6, CV_8UC3, cv::Scalar(blue, green, red)};
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeDeviceProvider> devices = std::make_shared<FakeDeviceProvider>();
    std::shared_ptr<FakeCaptureSession> session;
    std::unique_ptr<CameraPipeline> pipeline;
};

TEST_F(LivePreviewTest, ShowsTheRunningCamerasFramesOnlyWhileShownAndNeverSwitchesTheCamera) {
    auto preview = std::make_unique<CameraPreview>(pipeline.get());
    preview->resize(120, 60);
    preview->show();
    settle();
    EXPECT_TRUE(preview->isAttached());
    EXPECT_EQ(session->starts, 0);  // showing the preview starts nothing
    EXPECT_TRUE(preview->frame().isNull());

    pipeline->start(1, 1000);
    session->deliverFrame(10.0, picture(10, 20, 200));
    settle();
    ASSERT_FALSE(preview->frame().isNull());
    EXPECT_EQ(preview->frame().size(), QSize(6, 8));
    EXPECT_EQ(preview->frame().pixelColor(0, 0), QColor(200, 20, 10));

    session->deliverFrame(10.5, picture(0, 255, 0));
    settle();
    EXPECT_EQ(preview->frame().pixelColor(3, 3), QColor(0, 255, 0));

    preview->hide();
    EXPECT_FALSE(preview->isAttached());
    const int conversions = session->conversions.load();
    session->deliverFrame(11.0);
    settle();
    EXPECT_EQ(session->conversions.load(), conversions);  // no display work while hidden
    EXPECT_TRUE(session->isStreaming());
    EXPECT_EQ(session->starts, 1);
    EXPECT_EQ(session->stops, 0);

    preview->show();  // back: the next frame shows, no old one
    EXPECT_TRUE(preview->frame().isNull());
    session->deliverFrame(12.0, picture(255, 0, 0));
    settle();
    EXPECT_EQ(preview->frame().pixelColor(0, 0), QColor(0, 0, 255));

    preview.reset();  // closing detaches and leaves the camera running
    session->deliverFrame(13.0);
    settle();
    EXPECT_TRUE(session->isStreaming());
    EXPECT_EQ(session->stops, 0);
}

}  // namespace
}  // namespace vertavo
