// The pipeline's display path for a live preview: conversion only while attached, a 15-per-second
// cadence on uptime, the newest frame winning over a slow main thread, and no effect on the
// camera's running state, its generations or the analysis throttle.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/camera_pipeline.h"
#include "camera/display_feed.h"
#include "camera/fake_capture_session.h"
#include "fakes/fake_clock.h"

namespace vertavo {
namespace {

using testing::FakeCaptureDevice;
using testing::FakeCaptureSession;
using testing::FakeClock;
using testing::FakeDeviceProvider;
using testing::FakeFaceDetector;

class DisplayTest : public ::testing::Test {
  protected:
    DisplayTest() {
        session = std::make_shared<FakeCaptureSession>(clock.get());
        devices->setDefault(camera);
        pipeline = std::make_unique<CameraPipeline>(
            devices, session,
            [script = script] { return std::make_unique<FakeFaceDetector>(script); }, clock);
        session->setQueue(&pipeline->queue());
        pipeline->setOnSample([this](const PoseMeasurement& /*m*/, std::int64_t g) {
            std::lock_guard lock(mutex);
            sampleGenerations.push_back(g);
        });
        pipeline->setOnStatus([this](const std::optional<std::string>& /*e*/,
                                     const std::optional<std::string>& /*id*/, std::int64_t g) {
            std::lock_guard lock(mutex);
            statusGenerations.push_back(g);
        });
    }
    ~DisplayTest() override {
        pipeline.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Attaches a preview that records what reaches the main thread.
    PreviewAttachment attach(QObject* receiver) {
        return pipeline->attachPreview(receiver, [this](const DisplayFrame& frame) {
            EXPECT_EQ(QCoreApplication::instance()->thread(), QThread::currentThread());
            shown.push_back(frame);
        });
    }

    // Lets the camera queue finish, then the main thread take what it handed over.
    void settle() {
        pipeline->waitUntilIdle();
        QCoreApplication::sendPostedEvents();
    }

    std::vector<double> shownTimes() const {
        std::vector<double> times;
        for (const auto& frame : shown) {
            times.push_back(frame.uptime);
        }
        return times;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeDeviceProvider> devices = std::make_shared<FakeDeviceProvider>();
    std::shared_ptr<FakeCaptureDevice> camera = std::make_shared<FakeCaptureDevice>("cam-A");
    std::shared_ptr<FakeFaceDetector::Script> script = std::make_shared<FakeFaceDetector::Script>();
    std::shared_ptr<FakeCaptureSession> session;
    std::unique_ptr<CameraPipeline> pipeline;
    QObject receiver;
    std::vector<DisplayFrame> shown;

    std::mutex mutex;
    std::vector<std::int64_t> sampleGenerations;
    std::vector<std::int64_t> statusGenerations;
};

TEST_F(DisplayTest, FramesAreConvertedForDisplayOnlyWhileAPreviewIsAttached) {
    // A long interval: after the first frame only the display path converts.
    pipeline->start(1, 1000);
    session->deliverFrame(10.0);
    session->deliverFrame(10.2);
    session->deliverFrame(10.4);
    settle();
    EXPECT_EQ(session->conversions.load(), 1);  // the analysed frame only
    EXPECT_TRUE(shown.empty());

    PreviewAttachment preview = attach(&receiver);
    EXPECT_TRUE(preview.isAttached());
    for (const double t : {10.6, 10.8, 11.0}) {
        session->deliverFrame(t);
        settle();
    }
    EXPECT_EQ(session->conversions.load(), 4);
    EXPECT_EQ(shownTimes(), (std::vector<double>{10.6, 10.8, 11.0}));

    preview.detach();
    EXPECT_FALSE(preview.isAttached());
    session->deliverFrame(11.2);
    session->deliverFrame(11.4);
    settle();
    EXPECT_EQ(session->conversions.load(), 4);  // detaching stopped the conversion at once
    EXPECT_EQ(shown.size(), 3U);
}

TEST_F(DisplayTest, DisplayFramesKeepACadenceOfFifteenPerSecondOnUptime) {
    struct Case {
        const char* name;
        std::vector<double> frames;  // seconds after 100
        std::vector<double> shown;   // empty: only the count is checked
        std::size_t count;
    };
    std::vector<double> fast(300);  // 100 frames per second for 3 s
    for (std::size_t i = 0; i < fast.size(); ++i) {
        fast[i] = static_cast<double>(i) * 0.01;
    }
    std::vector<double> jittered(30);  // 30 per second, each up to 5 ms early or late, for 1 s
    for (std::size_t i = 0; i < jittered.size(); ++i) {
        const double k = static_cast<double>(i);
        jittered[i] = 0.01 + k / 30.0 + 0.005 * std::sin(k * 1.7);
    }
    const std::vector<Case> cases = {
        {"closer than a period is dropped", {0, 0.05, 0.06, 0.07, 0.10, 0.14}, {0, 0.07, 0.14}, 3},
        {"a gap starts the cadence afresh", {0, 2.0, 2.05, 2.07}, {0, 2.0, 2.07}, 3},
        {"fast camera", fast, {}, 45},
        {"camera jitter does not lower the rate", jittered, {}, 15},
    };
    double base = 100;
    for (const auto& c : cases) {
        shown.clear();
        PreviewAttachment preview = attach(&receiver);
        pipeline->start(1, 1000);
        for (const double t : c.frames) {
            session->deliverFrame(base + t);
            settle();  // an attentive main thread: nothing is dropped on the way
        }
        std::vector<double> times;
        for (const double t : shownTimes()) {
            times.push_back(std::round((t - base) * 1000) / 1000);
        }
        EXPECT_EQ(times.size(), c.count) << c.name;
        if (!c.shown.empty()) {
            EXPECT_EQ(times, c.shown) << c.name;
        }
        base += 1000;
    }
}

TEST_F(DisplayTest, ASlowMainThreadGetsOnlyTheNewestFrame) {
    PreviewAttachment preview = attach(&receiver);
    pipeline->start(1, 1000);
    for (const double t : {10.0, 10.1, 10.2, 10.3}) {
        session->deliverFrame(t);
    }
    pipeline->waitUntilIdle();                  // all four converted while the main thread was busy
    EXPECT_EQ(session->conversions.load(), 5);  // four for display, the first also analysed
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shownTimes(), (std::vector<double>{10.3}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown.size(), 1U);  // one hop, not four

    session->deliverFrame(10.4);  // the slot is free again
    settle();
    EXPECT_EQ(shownTimes(), (std::vector<double>{10.3, 10.4}));
}

TEST_F(DisplayTest, AFrameOnItsWayIsNotShownAfterDetachingOrOnceThePreviewIsGone) {
    pipeline->start(1, 1000);
    {
        PreviewAttachment preview = attach(&receiver);
        session->deliverFrame(10.0);
        pipeline->waitUntilIdle();
        preview.detach();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(shown.empty());
    }
    {
        auto widget = std::make_unique<QObject>();
        PreviewAttachment preview = attach(widget.get());
        session->deliverFrame(11.0);
        pipeline->waitUntilIdle();
        widget.reset();  // the preview went before its frame arrived
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(shown.empty());
    }
    {
        // An attachment that ends by going out of scope detaches too.
        PreviewAttachment preview = attach(&receiver);
    }
    session->deliverFrame(12.0);
    settle();
    EXPECT_TRUE(shown.empty());
}

TEST_F(DisplayTest, AttachingNeverStartsOrStopsTheCameraNorTouchesGenerations) {
    PreviewAttachment early = attach(&receiver);  // before any start: nothing starts
    settle();
    EXPECT_EQ(session->starts, 0);
    EXPECT_FALSE(session->isStreaming());

    pipeline->start(7, 0.5);
    early.detach();
    PreviewAttachment preview = attach(&receiver);
    session->deliverFrame(10.0);
    settle();
    EXPECT_EQ(session->starts, 1);
    EXPECT_EQ(session->stops, 0);
    EXPECT_TRUE(session->isStreaming());

    pipeline->stop(8);
    preview.detach();
    preview = attach(&receiver);
    session->deliverFrame(11.0);  // stopped: the session delivers nothing
    settle();
    EXPECT_EQ(session->starts, 1);
    EXPECT_EQ(session->stops, 1);
    EXPECT_FALSE(session->isStreaming());
    EXPECT_EQ(shownTimes(), (std::vector<double>{10.0}));

    pipeline->start(9, 0.5);  // the preview still attached shows the new run
    session->deliverFrame(12.0);
    settle();
    EXPECT_EQ(shownTimes(), (std::vector<double>{10.0, 12.0}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(statusGenerations, (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(sampleGenerations, (std::vector<std::int64_t>{7, 9}));
}

TEST_F(DisplayTest, AnalysisKeepsItsOwnThrottleWhileAPreviewIsAttached) {
    PreviewAttachment preview = attach(&receiver);
    pipeline->start(1, 0.5);
    for (int i = 0; i <= 100; ++i) {
        session->deliverFrame(10.0 + i * 0.01);
    }
    settle();
    std::lock_guard lock(mutex);
    EXPECT_EQ(sampleGenerations.size(), 3U);  // 10.0, 10.5 and 11.0, as without a preview
}

TEST_F(DisplayTest, DisplayFramesCarryTheFaceOfTheLastReading) {
    PreviewAttachment preview = attach(&receiver);
    const NormalizedRect high{0.35, 0.6, 0.25, 0.3};
    {
        std::lock_guard lock(script->mutex);
        script->results.push_back(FaceDetectionResult::found({FaceObservation{0.9F, high, 0.0}}));
        // Two faces: no one face to follow any more.
        script->results.push_back(FaceDetectionResult::found(
            {FaceObservation{0.9F, high, 0.0}, FaceObservation{0.9F, {0.1, 0.1, 0.2, 0.2}, 0.0}}));
    }
    pipeline->start(1, 0.5);
    // Before any reading: no face. The first frame is shown before it is analysed.
    session->deliverFrame(10.0);
    settle();
    session->deliverFrame(10.2);
    settle();
    session->deliverFrame(10.5);  // analysed: two faces
    settle();
    session->deliverFrame(10.6);
    settle();
    ASSERT_EQ(shown.size(), 4U);
    EXPECT_FALSE(shown[0].face.has_value());
    ASSERT_TRUE(shown[1].face.has_value());
    EXPECT_DOUBLE_EQ(shown[1].face->y, 0.6);
    EXPECT_DOUBLE_EQ(shown[1].face->height, 0.3);
    EXPECT_FALSE(shown[3].face.has_value());
    // A new start forgets the face.
    pipeline->stop(2);
    pipeline->start(3, 1000);
    {
        std::lock_guard lock(script->mutex);
        script->results.push_back(FaceDetectionResult::found({}));
    }
    session->deliverFrame(20.0);
    settle();
    ASSERT_EQ(shown.size(), 5U);
    EXPECT_FALSE(shown[4].face.has_value());
}

TEST(DisplayFrameTest, PicturesBecomeUnmirroredRgbAndOthersAreRefused) {
    struct Case {
        const char* name;
        cv::Mat image;
        bool accepted;
    };
    // Left pixel differs from the right one, so a mirrored copy would show.
    cv::Mat bgr(1, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    bgr.at<cv::Vec3b>(0, 1) = cv::Vec3b(10, 20, 30);
    cv::Mat bgra(1, 2, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    bgra.at<cv::Vec4b>(0, 1) = cv::Vec4b(10, 20, 30, 255);
    cv::Mat grey(1, 2, CV_8UC1, cv::Scalar(3));
    grey.at<std::uint8_t>(0, 1) = 30;
    const std::vector<Case> cases = {
        {"BGR", bgr, true},
        {"BGRA", bgra, true},
        {"grey", grey, true},
        {"empty", cv::Mat(), false},
        {"16-bit", cv::Mat(1, 2, CV_16UC3, cv::Scalar(1, 2, 3)), false},
        {"two channels", cv::Mat(1, 2, CV_8UC2, cv::Scalar(1, 2)), false},
    };
    for (const auto& c : cases) {
        DisplayFrame frame;
        ASSERT_EQ(toDisplayFrame(c.image, 4.5, frame), c.accepted) << c.name;
        if (!c.accepted) {
            continue;
        }
        ASSERT_EQ(frame.rgb.type(), CV_8UC3) << c.name;
        EXPECT_EQ(frame.uptime, 4.5);
        const bool isGrey = c.image.channels() == 1;
        EXPECT_EQ(frame.rgb.at<cv::Vec3b>(0, 0), isGrey ? cv::Vec3b(3, 3, 3) : cv::Vec3b(3, 2, 1))
            << c.name;
        EXPECT_EQ(frame.rgb.at<cv::Vec3b>(0, 1),
                  isGrey ? cv::Vec3b(30, 30, 30) : cv::Vec3b(30, 20, 10))
            << c.name;
        EXPECT_NE(frame.rgb.data, c.image.data) << c.name;  // its own pixels
    }
}

}  // namespace
}  // namespace vertavo
