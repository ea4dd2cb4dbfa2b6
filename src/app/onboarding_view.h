#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/onboarding_step.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;

namespace vertavo {

class ActivitySpinner;
class CalibrationLoader;
class CameraPipeline;
class CameraPreview;
class DesktopAppearance;
class PostureMonitor;

// The welcome window's content: picture, headline and promises (or the live-preview line), then
// the one next thing to do, chosen from the monitor's state by onboardingStep(), and a footer to
// postpone the setup. It keeps no state of its own: it redraws from the monitor once per
// event-loop turn after its change announcements, and each control calls one monitor operation
// (or `finish`). `pipeline` (may be null: no live picture) feeds the preview.
class OnboardingView : public QWidget {
    Q_OBJECT

  public:
    OnboardingView(PostureMonitor& monitor, CameraPipeline* pipeline, std::function<void()> finish,
                   QWidget* parent = nullptr);

    // The desktop's reduce-motion switch for the loader and the spinners (null: motion allowed).
    void setDesktopAppearance(const DesktopAppearance* desktop);

    // The step drawn last.
    [[nodiscard]] OnboardingStep step() const { return step_; }
    [[nodiscard]] CameraPreview* cameraPreview() const { return preview_; }
    [[nodiscard]] CalibrationLoader* calibrationLoader() const { return loader_; }

    // As high as the content needs; a host of fixed height scrolls the upper part instead.
    [[nodiscard]] QSize sizeHint() const override;
    // The height the tallest step needs (the camera steps, with the live picture and the
    // calibration line), whatever step shows now: a window this high never scrolls. Measured
    // with every explanation at the two lines the longest one takes.
    [[nodiscard]] int tallestHeight();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void scheduleRefresh();
    void refresh();
    void applyStyle();
    void setUpLater();
    void revealStep();
    // Keyboard focus on the step's main button, so Enter or Space goes on with the setup and
    // never lands on "Set up later".
    void focusPrimary();

    PostureMonitor& monitor_;
    CameraPipeline* pipeline_;
    std::function<void()> finish_;
    bool refreshPending_ = false;
    OnboardingStep step_ = OnboardingStep::cameraOff;
    bool shownReady_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* picture_ = nullptr;
    QWidget* promises_ = nullptr;
    QWidget* liveLine_ = nullptr;

    QWidget* doneStep_ = nullptr;
    QWidget* permissionStep_ = nullptr;
    QWidget* cameraOnStep_ = nullptr;
    QWidget* cameraOffStep_ = nullptr;
    QWidget* pausedStep_ = nullptr;

    ActivitySpinner* permissionSpinner_ = nullptr;
    QLabel* permissionDetail_ = nullptr;

    CameraPreview* preview_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* cameraOnDetail_ = nullptr;
    QWidget* calibratingLine_ = nullptr;
    CalibrationLoader* loader_ = nullptr;
    QLabel* readings_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QWidget* startingRow_ = nullptr;
    ActivitySpinner* startingSpinner_ = nullptr;
    QPushButton* calibrateButton_ = nullptr;

    QLabel* cameraOffDetail_ = nullptr;
    QPushButton* cameraButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QLabel* noCameraSettings_ = nullptr;

    QLabel* pausedDetail_ = nullptr;
    QPushButton* finishButton_ = nullptr;
    QPushButton* resumeButton_ = nullptr;
    QPushButton* laterButton_ = nullptr;
};

}  // namespace vertavo
