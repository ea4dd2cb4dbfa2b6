// The welcome window through its widgets, over the real monitor on the fakes: the step rule,
// the calibration counters, and every control reaching its monitor operation.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_theme.h"
#include "app/brand_image.h"
#include "app/calibration_loader.h"
#include "app/camera_preview.h"
#include "app/onboarding_step.h"
#include "app/onboarding_view.h"
#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"
#include "notch/symbol_icon.h"

namespace vertavo::testing {
namespace {

// What a user sees: the texts of visible labels and buttons, in layout order.
QStringList visibleTexts(const QWidget& root) {
    // isVisibleTo(&root) asks whether a widget would show if root were shown, so a hidden step's
    // widgets are skipped while the result doesn't depend on root itself being on screen.
    QStringList texts;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // A QLabel holding a pixmap, or one whose text was cleared, returns an empty text()
            // and is left out. Buttons below are added whatever their text.
            if (!label->text().isEmpty()) {
                texts << label->text();
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts << button->text();
        }
    }
    return texts;
}

// Finds the first push button whose whole text matches. A disabled button is returned too, so
// tests can check isEnabled() on it. A hidden or absent one gives nullptr, which callers must rule
// out before dereferencing.
QPushButton* visibleButton(const QWidget& root, const QString& text) {
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisibleTo(&root)) {
            return button;
        }
    }
    return nullptr;
}

// These strings are compared whole with what the widgets show, so a wording change in the view
// must be repeated here. The checks that a text is absent would pass with a stale string; only the
// checks that it is present would fail.
const QString kPromise = QStringLiteral("Private by design");
const QString kLiveLine = QStringLiteral("Live preview \u00b7 stays on your computer");
const QString kEnable = QStringLiteral("Enable camera");
const QString kRetry = QStringLiteral("Try camera again");
const QString kSettings = QStringLiteral("Open camera settings");
const QString kCalibrate = QStringLiteral("I'm sitting upright \u00b7 Calibrate");
const QString kCancel = QStringLiteral("Cancel calibration");
const QString kResume = QStringLiteral("Resume camera setup");
const QString kFinish = QStringLiteral("Finish setup");
const QString kLater = QStringLiteral("Set up later");
const QString kWaiting = QStringLiteral("Waiting for camera permission\u2026");
const QString kStarting = QStringLiteral("Starting camera\u2026");
const QString kSaved = QStringLiteral("Your upright position is saved");

// Together the rows pin this order: calibrated, then permission pending, then paused unless the
// camera is denied, then running (split by calibrating), and camera off for the rest. The facts
// are filled by position, so reordering the bool fields of OnboardingFacts would still compile but
// change what each row means.
TEST(OnboardingStepRule, FirstMatchingCaseInOrder) {
    struct Case {
        const char* name;
        OnboardingFacts facts;
        OnboardingStep step;
    };
    // Fields: calibrated, permission pending, paused, denied, camera error, running, calibrating.
    const std::vector<Case> cases = {
        {"nothing yet", {}, OnboardingStep::cameraOff},
        {"calibrated beats everything",
         {true, true, true, true, true, true, true},
         OnboardingStep::done},
        {"calibrated while paused",
         {true, false, true, false, false, false, false},
         OnboardingStep::done},
        {"permission pending",
         {false, true, false, false, false, false, false},
         OnboardingStep::permission},
        {"permission pending while paused and denied",
         {false, true, true, true, false, true, false},
         OnboardingStep::permission},
        {"running",
         {false, false, false, false, false, true, false},
         OnboardingStep::readyToCalibrate},
        {"running and calibrating",
         {false, false, false, false, false, true, true},
         OnboardingStep::calibrating},
        {"paused while running",
         {false, false, true, false, false, true, false},
         OnboardingStep::paused},
        {"paused while stopped",
         {false, false, true, false, false, false, false},
         OnboardingStep::paused},
        {"denied: a pause does not hide the camera buttons",
         {false, false, true, true, false, false, false},
         OnboardingStep::cameraOff},
        {"camera error",
         {false, false, false, false, true, false, false},
         OnboardingStep::cameraOff},
        {"camera error and paused",
         {false, false, true, false, true, false, false},
         OnboardingStep::paused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(onboardingStep(c.facts), c.step) << c.name;
    }
    // Camera off covers both a first visit and a failure. With no facts set no retry is needed;
    // the fourth field (denied) or the fifth (camera error) is enough by itself to ask for one.
    EXPECT_FALSE(cameraOffNeedsRetry({}));
    EXPECT_TRUE(cameraOffNeedsRetry({false, false, false, true, false, false, false}));
    EXPECT_TRUE(cameraOffNeedsRetry({false, false, false, false, true, false, false}));
}

TEST(OnboardingCounters, RoundHalvesAwayFromZeroWithinTheirRange) {
    struct Case {
        double progress;
        int readings;
        int percent;
    };
    const std::vector<Case> cases = {
        {0.0, 0, 0},      {0.55, 11, 55},
        {0.125, 3, 13},   {1.0, 20, 100},
        {0.025, 1, 3},    {0.024, 0, 2},
        {0.995, 20, 100}, {-0.2, 0, 0},
        {1.4, 20, 100},   {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calibrationReadings(c.progress), c.readings) << c.progress;
        EXPECT_EQ(calibrationPercent(c.progress), c.percent) << c.progress;
    }
}

TEST(BrandImage, MissingOrUnreadablePictureFallsBackToTheCallersSymbol) {
    // The directory and the pictures written into it are removed when this object goes out of
    // scope, also after a failed ASSERT.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This path exists but can't be decoded, which is a different failure from the path below that
    // has no file at all. Both must lead to the symbol.
    const QString broken = dir.filePath(QStringLiteral("BrandIcon.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // QFile buffers its writes, so closing here puts the bytes on disk before brandImageFrom()
    // reads the path.
    file.close();
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(good));

    // Draws the expected fallback at the same size, 72, and pixel ratio, 1.0, as the calls under
    // test, so whole images can be compared. The ASSERT_NE after it matters: if both symbols
    // looked alike, the loop couldn't tell which fallback had been used.
    const auto drawn = [](std::string_view symbol) {
        return SymbolIcon::pixmap(symbol, 72, AppTheme::accent(), 1.0).toImage();
    };
    // The welcome window sits where the popover stands.
    ASSERT_NE(drawn("figure.seated.side"), drawn("figure.stand"));
    for (const QString& path : {dir.filePath(QStringLiteral("missing.png")), broken}) {
        EXPECT_EQ(brandImageFrom(path, 72, 1.0, welcomeBrandFallback).toImage(),
                  drawn("figure.seated.side"))
            << path.toStdString();
        EXPECT_EQ(brandImageFrom(path, 72, 1.0, popoverBrandFallback).toImage(),
                  drawn("figure.stand"))
            << path.toStdString();
    }
    // The 8 x 8 source must be scaled up to fill 72 x 72. The red centre shows that the picture
    // was used and not the symbol.
    const QImage shown = brandImageFrom(good, 72, 1.0, welcomeBrandFallback).toImage();
    EXPECT_EQ(shown.size(), QSize(72, 72));
    EXPECT_EQ(shown.pixelColor(36, 36), QColor(Qt::red));

    // A wide picture is fitted, not stretched: centred, with clear bands above and below.
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    QImage band(16, 8, QImage::Format_RGB32);
    band.fill(Qt::red);
    ASSERT_TRUE(band.save(wide));
    // 72 at ratio 2.0 makes 144 x 144 pixels. The 16 x 8 band grows by 9 to 144 x 72 and, centred,
    // covers rows 36 to 107. So rows 30 and 110 are transparent and row 104 is red. Aligned to the
    // top it would end at row 71 and miss 104; aligned to the bottom it would cover 110.
    const QImage fitted = brandImageFrom(wide, 72, 2.0, welcomeBrandFallback).toImage();
    EXPECT_EQ(fitted.size(), QSize(144, 144));
    EXPECT_EQ(fitted.pixelColor(72, 72), QColor(Qt::red));
    EXPECT_EQ(fitted.pixelColor(72, 30).alpha(), 0);
    EXPECT_EQ(fitted.pixelColor(72, 104), QColor(Qt::red));
    EXPECT_EQ(fitted.pixelColor(72, 110).alpha(), 0);
}

// Puts a real OnboardingView over the base fixture's monitor and fakes. Tests act through click()
// or on the monitor directly, and read the result back through shows() and step().
class OnboardingViewTest : public MonitorTest {
  protected:
    OnboardingView& open() {
        // A monitor that the test has already made is kept, so a test can seed data or start the
        // monitor before opening the view. Fakes such as access can likewise be set up first.
        if (!monitor) {
            make();
        }
        // The finish callback records the monitor's state at the moment it is called. A check made
        // after the click couldn't tell whether the monitor was stopped before or after finishing.
        view = std::make_unique<OnboardingView>(*monitor, nullptr, [this] {
            finishedRunning.push_back(monitor->isRunning());
            finishedCalibrating.push_back(monitor->state() == DetectionState::calibrating);
        });
        view->resize(520, 560);
        view->show();
        flush();
        return *view;
    }
    // Presses a button as a user would, then lets the queued redraw run. Qt ignores clicks on a
    // disabled button, so the enabled check reports the cause directly. A failed ASSERT here
    // returns from click() only; the calling test goes on.
    void click(const QString& text) {
        QPushButton* button = visibleButton(*view, text);
        ASSERT_NE(button, nullptr)
            << text.toStdString() << " in " << visibleTexts(*view).join(" | ").toStdString();
        ASSERT_TRUE(button->isEnabled()) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        flush();
    }
    [[nodiscard]] bool shows(const QString& text) const {
        // QStringList::contains() matches whole entries, so a part of a longer label doesn't count
        // as shown.
        return visibleTexts(*view).contains(text);
    }
    // Counts start calls since the fixture was set up, not since the last step, so a test must
    // know the earlier total or save it first.
    [[nodiscard]] int startCalls() const {
        return static_cast<int>(std::count_if(
            camera.calls.begin(), camera.calls.end(),
            [](const auto& call) { return call.kind == FakeCameraControl::Call::start; }));
    }

    void TearDown() override {
        // The view is built on *monitor and its callback reads the monitor and the two vectors. It
        // must go before the base class tears down, and before the vectors, which are declared
        // after it and would otherwise be destroyed first.
        view.reset();
        MonitorTest::TearDown();
    }

    std::unique_ptr<OnboardingView> view;
    // One entry for each call of the finish callback, here and in finishedCalibrating; empty means
    // the view has not finished.
    std::vector<bool> finishedRunning;
    std::vector<bool> finishedCalibrating;
};

TEST_F(OnboardingViewTest, TheUsualPathFromEnablingTheCameraToFinishing) {
    OnboardingView& v = open();
    // Camera off: only "Enable camera", no explanation, no settings button.
    EXPECT_EQ(v.step(), OnboardingStep::cameraOff);
    EXPECT_TRUE(shows(kPromise));
    EXPECT_FALSE(shows(kLiveLine));
    EXPECT_TRUE(shows(kEnable));
    EXPECT_FALSE(shows(kSettings));
    EXPECT_FALSE(shows(monitor->statusDetail()));

    click(kEnable);
    // The fake camera only records the call. The monitor counts as running from here on, but is
    // ready only once reportStarted() is called, which leaves room to check the state in between.
    EXPECT_EQ(startCalls(), 1);
    // Running, not yet ready: no picture, a spinner, the calibrate button disabled.
    EXPECT_EQ(v.step(), OnboardingStep::readyToCalibrate);
    EXPECT_TRUE(shows(kStarting));
    EXPECT_FALSE(v.cameraPreview()->isVisibleTo(&v));
    ASSERT_NE(visibleButton(v, kCalibrate), nullptr);
    EXPECT_FALSE(visibleButton(v, kCalibrate)->isEnabled());
    EXPECT_TRUE(shows(kPromise));

    reportStarted();
    // Ready: the live picture and its hint replace the promises and the spinner.
    EXPECT_TRUE(v.cameraPreview()->isVisibleTo(&v));
    EXPECT_EQ(v.cameraPreview()->accessibleName(), "Live camera view for positioning your head");
    EXPECT_TRUE(shows(kLiveLine));
    EXPECT_FALSE(shows(kPromise));
    EXPECT_FALSE(shows(kStarting));
    // The hint speaks of the picture: nothing while the preview is still black.
    sample(1.0);
    // With a pose already visible, the missing hint below can only be due to the preview having no
    // frame.
    ASSERT_TRUE(monitor->poseVisible());
    EXPECT_FALSE(shows(monitor->detectionHint()));
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    // The frame goes straight into the preview widget, and the flush lets the view react to it.
    // The picture's content plays no part in the checks.
    v.cameraPreview()->setFrame(frame);
    flush();
    EXPECT_TRUE(shows(monitor->detectionHint()));
    EXPECT_TRUE(shows(monitor->statusDetail()));
    EXPECT_TRUE(visibleButton(v, kCalibrate)->isEnabled());

    click(kCalibrate);
    EXPECT_EQ(monitor->state(), DetectionState::calibrating);
    EXPECT_EQ(v.step(), OnboardingStep::calibrating);
    EXPECT_TRUE(shows(QStringLiteral("0 of 20 usable readings")));
    EXPECT_FALSE(shows(kCalibrate));
    // Each sample counts as one usable reading, so 11 of 20 give a progress of 0.55.
    for (int i = 0; i < 11; ++i) {
        sample(1.0);
    }
    // Checking the monitor's own figure first means that a failure below lies in how the view
    // shows it.
    ASSERT_NEAR(monitor->calibrationProgress(), 0.55, 1e-9);
    EXPECT_TRUE(shows(QStringLiteral("11 of 20 usable readings")));
    EXPECT_NEAR(v.calibrationLoader()->progress(), 0.55, 1e-9);

    click(kCancel);
    // Cancelling leaves the camera running, so the view returns to the calibrate button and not to
    // the camera-off step.
    EXPECT_EQ(monitor->state(), DetectionState::needsCalibration);
    EXPECT_EQ(v.step(), OnboardingStep::readyToCalibrate);

    click(kCalibrate);
    for (int i = 0; i < 20; ++i) {
        sample(1.0);
    }
    ASSERT_TRUE(monitor->isCalibrated());
    EXPECT_EQ(v.step(), OnboardingStep::done);
    EXPECT_TRUE(shows(kSaved));
    EXPECT_TRUE(shows(kLiveLine));  // still ready: the promises stay away in the done step
    EXPECT_FALSE(shows(kPromise));
    // Completing the calibration only changes the step; the callback waits for the user's click.
    EXPECT_TRUE(finishedRunning.empty());
    click(kFinish);
    EXPECT_EQ(finishedRunning, (std::vector<bool>{true}));  // finish alone stops nothing
}

TEST_F(OnboardingViewTest, RedrawsOnTheTurnAfterTheChangeWithTheValuesThen) {
    OnboardingView& v = open();
    // start() announces several changes, each before it is applied: the view redraws once
    // they are all in, not on the announcement.
    monitor->start();
    // The monitor is started directly because click() flushes by itself and would hide the moment
    // between the change and the redraw.
    EXPECT_EQ(v.step(), OnboardingStep::cameraOff);
    EXPECT_TRUE(shows(kEnable));
    flush();
    EXPECT_EQ(v.step(), OnboardingStep::readyToCalibrate);
    EXPECT_FALSE(shows(kEnable));
}

TEST_F(OnboardingViewTest, FocusGoesToEachStepsMainButtonAndNeverToSetUpLater) {
    OnboardingView& v = open();
    v.activateWindow();
    // A widget has keyboard focus only in the active window, so hasFocus() would be false for all
    // buttons before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    // Gives the text of the button that really holds focus, or an empty string if none does. The
    // window's focusWidget() alone isn't enough, since it remembers a child even while the window
    // is inactive.
    const auto focused = [&v]() -> QString {
        auto* button = qobject_cast<QPushButton*>(v.focusWidget());
        return button != nullptr && button->hasFocus() ? button->text() : QString();
    };
    EXPECT_EQ(focused(), kEnable);
    // Space goes to whichever widget has focus, so the start call that follows shows that the
    // keyboard alone can drive the step. No click() is involved, hence the explicit flush.
    QTest::keyClick(v.focusWidget(), Qt::Key_Space);
    flush();
    EXPECT_EQ(startCalls(), 1);
    // The camera is starting: the calibrate button cannot act yet, and nothing else has focus.
    EXPECT_EQ(focused(), QString());
    reportStarted();
    EXPECT_EQ(focused(), kCalibrate);
    QTest::keyClick(v.focusWidget(), Qt::Key_Space);
    flush();
    EXPECT_EQ(monitor->state(), DetectionState::calibrating);
    EXPECT_EQ(focused(), kCancel);
    for (int i = 0; i < 20; ++i) {
        sample(1.0);
    }
    EXPECT_EQ(focused(), kFinish);
    EXPECT_TRUE(finishedRunning.empty());
}

TEST_F(OnboardingViewTest, AWindowAsTallAsTheTallestStepNeverScrolls) {
    OnboardingView& v = open();
    // Asked for while the camera-off step is showing, yet it must cover the later steps too; the
    // checks below visit them one by one.
    const int tallest = v.tallestHeight();
    // Taller than the 520 x 560 the window once had: the camera steps did not fit in it.
    EXPECT_GT(tallest, 560);
    v.resize(520, tallest);
    flush();
    auto* scroll = v.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A scroll bar maximum of 0 means that there is nothing to scroll to. The flush comes first so
    // that the step's layout has settled before it is measured.
    const auto fits = [&](const char* step) {
        flush();
        EXPECT_LE(v.sizeHint().height(), tallest) << step;
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << step;
    };
    fits("camera off");
    click(kEnable);
    fits("camera starting");
    reportStarted();
    sample(1.0);
    fits("ready to calibrate");
    click(kCalibrate);
    for (int i = 0; i < 11; ++i) {
        sample(1.0);
    }
    fits("calibrating");
    // These 9 samples complete the 20 begun with the 11 above, which stopped part way so the
    // calibrating step could be measured.
    for (int i = 0; i < 9; ++i) {
        sample(1.0);
    }
    ASSERT_EQ(v.step(), OnboardingStep::done);
    fits("done");
    // Measuring leaves the step as it was.
    EXPECT_EQ(v.tallestHeight(), tallest);
    EXPECT_EQ(v.step(), OnboardingStep::done);
    EXPECT_TRUE(shows(kFinish));
}

TEST_F(OnboardingViewTest, InAWindowShorterThanItsContentTheStepStaysInView) {
    OnboardingView& v = open();  // 520 x 560, as the welcome window is made
    // Whether a widget lies wholly inside the visible part of the window.
    const auto inView = [&v](const QWidget* widget) {
        // The widget may be nested deep in the scroll area, so its rectangle is mapped into the
        // view's coordinates before comparing.
        const QRect area(widget->mapTo(&v, QPoint(0, 0)), widget->size());
        // Being inside the window isn't enough, as the footer takes up part of it. The footer is
        // found by its object name, and its geometry() is relative to its parent, so the
        // comparison holds only while it is a direct child of the view.
        return v.rect().contains(area) &&
               !v.findChild<QWidget*>(QStringLiteral("footer"))->geometry().intersects(area);
    };
    click(kEnable);
    reportStarted();
    // Without content taller than the window nothing would need scrolling, and the checks below
    // would pass trivially.
    ASSERT_GT(v.sizeHint().height(), v.height());
    EXPECT_TRUE(inView(visibleButton(v, kCalibrate)));
    click(kCalibrate);
    sample(1.0);
    EXPECT_TRUE(inView(visibleButton(v, kCancel)));
    EXPECT_TRUE(inView(v.calibrationLoader()));
}

TEST_F(OnboardingViewTest, CalibrationLineIsOneAccessibleElementWithItsPercentage) {
    open();
    monitor->start();
    reportStarted();
    monitor->beginCalibration();
    flush();
    for (int i = 0; i < 11; ++i) {
        sample(1.0);
    }
    // The line is reached as the loader's parent, so wrapping the loader in a further widget would
    // make this test query the wrong element.
    QWidget* line = view->calibrationLoader()->parentWidget();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Calibration progress");
    EXPECT_EQ(element->text(QAccessible::Value), "55 percent");
    EXPECT_EQ(element->childCount(), 0);  // the loader and texts are not read out apart
}

TEST_F(OnboardingViewTest, SideBranchesOfferTheRightCameraButtons) {
    // Refused: explanation, "Try camera again" and "Open camera settings".
    access.status = CameraAuthorization::denied;
    OnboardingView& v = open();
    click(kEnable);
    ASSERT_TRUE(monitor->cameraDenied());
    EXPECT_EQ(v.step(), OnboardingStep::cameraOff);
    EXPECT_TRUE(shows(monitor->statusDetail()));
    EXPECT_TRUE(shows(kRetry));
    EXPECT_FALSE(shows(kEnable));
    // The fake counts each attempt to open the settings, including the later one that fails. That
    // failure is what brings up the explanatory line.
    click(kSettings);
    EXPECT_EQ(panes.cameraOpened, 1);
    EXPECT_FALSE(shows(QStringLiteral("This desktop has no camera settings to open.")));
    // A desktop without camera settings: a line says so.
    panes.hasPanes = false;
    click(kSettings);
    EXPECT_EQ(panes.cameraOpened, 2);
    EXPECT_TRUE(shows(QStringLiteral("This desktop has no camera settings to open.")));
    // A pause does not hide the camera-off step while the camera is refused.
    post(SystemEvent::willSleep);
    // Makes sure that the sleep event really caused a pause; otherwise the unchanged step below
    // would prove nothing.
    ASSERT_FALSE(monitor->pauseReasons().empty());
    EXPECT_EQ(v.step(), OnboardingStep::cameraOff);
    EXPECT_TRUE(shows(kSettings));

    // Allowed now: "Try camera again" starts the camera.
    post(SystemEvent::didWake);
    access.status = CameraAuthorization::authorized;
    click(kRetry);
    // A total of 1 also shows that the first click on "Enable camera", made while access was
    // denied, never reached the camera.
    EXPECT_EQ(startCalls(), 1);
    EXPECT_EQ(v.step(), OnboardingStep::readyToCalibrate);

    // A camera error: explanation and "Try camera again", without the settings button.
    reportError("No camera found. Connect a camera and try again.");
    // A refusal and a camera error share this step and the retry button; the settings button is
    // what tells them apart.
    EXPECT_EQ(v.step(), OnboardingStep::cameraOff);
    EXPECT_TRUE(shows(QStringLiteral("No camera found. Connect a camera and try again.")));
    EXPECT_TRUE(shows(kRetry));
    EXPECT_FALSE(shows(kSettings));
    click(kRetry);
    EXPECT_EQ(startCalls(), 2);
}

TEST_F(OnboardingViewTest, WaitingForPermissionShowsTheSpinnerWithoutCameraButtons) {
    access.status = CameraAuthorization::notDetermined;
    OnboardingView& v = open();
    click(kEnable);
    ASSERT_TRUE(monitor->permissionPending());
    EXPECT_EQ(v.step(), OnboardingStep::permission);
    EXPECT_TRUE(shows(kWaiting));
    EXPECT_TRUE(shows(monitor->statusDetail()));
    for (const QString& text : {kEnable, kRetry, kSettings, kCalibrate}) {
        EXPECT_FALSE(shows(text)) << text.toStdString();
    }
    // The answer alone must carry on the start that was requested earlier, with no second click.
    // It arrives outside click(), so the redraw needs its own flush.
    access.answer(true);
    flush();
    EXPECT_EQ(v.step(), OnboardingStep::readyToCalibrate);
}

TEST_F(OnboardingViewTest, ResumingFromAPauseClearsItAndStartsTheCamera) {
    OnboardingView& v = open();
    click(kEnable);
    reportStarted();
    monitor->toggleManualPause();
    flush();
    ASSERT_TRUE(monitor->pauseReasons().contains(pause_reason::userPaused));
    EXPECT_EQ(v.step(), OnboardingStep::paused);
    EXPECT_TRUE(shows(monitor->statusDetail()));
    // The total is saved because enabling the camera has already added to it. The check after
    // resuming asks for more starts, not for an exact number.
    const int before = startCalls();
    click(kResume);
    EXPECT_TRUE(monitor->pauseReasons().empty());
    EXPECT_GT(startCalls(), before);
    EXPECT_EQ(v.step(), OnboardingStep::readyToCalibrate);
}

TEST_F(OnboardingViewTest, SetUpLaterStopsBeforeFinishingEvenWhileCalibrating) {
    OnboardingView& v = open();
    click(kEnable);
    reportStarted();
    click(kCalibrate);
    sample(1.0);
    ASSERT_EQ(monitor->state(), DetectionState::calibrating);
    click(kLater);
    // Both false values were recorded inside the callback, so the monitor had already stopped and
    // left calibration when the view reported that it was finished.
    EXPECT_EQ(finishedRunning, (std::vector<bool>{false}));
    EXPECT_EQ(finishedCalibrating, (std::vector<bool>{false}));
    // The last recorded call being a stop also rules out a restart after it.
    EXPECT_EQ(camera.calls.back().kind, FakeCameraControl::Call::stop);
    EXPECT_EQ(v.step(), OnboardingStep::cameraOff);
}

TEST_F(OnboardingViewTest, SetUpLaterIsOfferedInEveryStep) {
    access.status = CameraAuthorization::notDetermined;
    OnboardingView& v = open();
    EXPECT_NE(visibleButton(v, kLater), nullptr);
    click(kEnable);
    ASSERT_EQ(v.step(), OnboardingStep::permission);
    // Guards the dereference on the next line, since visibleButton() returns nullptr for a hidden
    // button.
    ASSERT_NE(visibleButton(v, kLater), nullptr);
    EXPECT_TRUE(visibleButton(v, kLater)->isEnabled());
}

TEST_F(OnboardingViewTest, OpeningWithACalibrationShowsTheDoneStepAtOnce) {
    // The stored calibration has to be in place before make() creates the monitor. open() then
    // finds that monitor and doesn't replace it.
    seed(calibratedData());
    make();
    OnboardingView& v = open();
    EXPECT_EQ(v.step(), OnboardingStep::done);
    EXPECT_TRUE(shows(kSaved));
    EXPECT_TRUE(shows(kPromise));  // the camera is not ready
    click(kFinish);
    EXPECT_EQ(finishedRunning.size(), 1U);
}

TEST_F(OnboardingViewTest, ShowingTheWindowCountsAsBeingAtTheComputer) {
    PostureMonitor& m = running();
    // The reported idle time and the clock move by the same 400, and the tick makes the monitor
    // notice, which adds the away reason.
    idle.idle = 400;
    clock.advance(400);
    m.tick();
    flush();
    ASSERT_TRUE(m.pauseReasons().contains(pause_reason::away));
    // The idle fake still reports 400 here, so it is showing the window that clears the away
    // reason, not new input.
    open();
    EXPECT_FALSE(m.pauseReasons().contains(pause_reason::away));
}

}  // namespace
}  // namespace vertavo::testing
