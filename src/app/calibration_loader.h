#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vertavo {

class DesktopAppearance;

// The small ring that shows calibration progress: a faint track, the progress arc from the top
// clockwise, and a thin spinning arc that turns once every 1.1 s (still, smaller and dimmer
// when the desktop asks for reduced motion). The progress arc jumps to each new value.
class CalibrationLoader : public QWidget {
    Q_OBJECT

  public:
    static constexpr int side = 68;
    static constexpr double trackWidth = 6;
    static constexpr double spinnerWidth = 2.5;
    static constexpr int turnMilliseconds = 1100;
    // The shortest progress arc, so that zero progress still shows a mark.
    static constexpr double minimumShare = 0.02;

    // The spinning arc's pose at one moment.
    struct SpinnerPose {
        double degrees = 0;  // turned clockwise
        double scale = 0.94;
        double opacity = 0.72;
        friend bool operator==(const SpinnerPose&, const SpinnerPose&) = default;
    };
    // In Qt's arc angles (degrees, counter-clockwise from three o'clock).
    struct Arc {
        double startDegrees = 0;
        double spanDegrees = 0;
    };

    // `desktop` (may be null: motion allowed) gives the reduce-motion switch; it must outlive
    // the loader or be a QObject that goes first.
    CalibrationLoader(double progress, const QColor& accent, const DesktopAppearance* desktop,
                      QWidget* parent = nullptr);

    void setProgress(double progress);
    void setDesktopAppearance(const DesktopAppearance* desktop);
    [[nodiscard]] double progress() const { return progress_; }
    [[nodiscard]] QColor accent() const { return accent_; }

    // True once shown, while visible and while the desktop allows motion.
    [[nodiscard]] bool inMotion() const;
    // Whether its animation runs (and so costs frames).
    [[nodiscard]] bool isTurning() const;
    // Where the current cycle stands, 0 to 1 (0 while still).
    [[nodiscard]] double phase() const;
    [[nodiscard]] SpinnerPose spinnerPose() const { return poseAt(phase(), inMotion()); }

    // The share of the circle the progress arc covers: clamped to 0…1, then at least 2 %.
    [[nodiscard]] static double progressShare(double progress);
    [[nodiscard]] static Arc progressArc(double progress);
    // From 8 % to 72 % of the circle, turned by `degrees` clockwise.
    [[nodiscard]] static Arc spinnerArc(double degrees);
    [[nodiscard]] static SpinnerPose poseAt(double phase, bool inMotion);

    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void followMotionSetting();
    [[nodiscard]] bool reduceMotion() const;

    double progress_;
    QColor accent_;
    QPointer<const DesktopAppearance> desktop_;
    bool isAnimating_ = false;
    QVariantAnimation* turn_;
};

// An indeterminate spinner for waiting steps, in the accent colour; a still arc when the
// desktop asks for reduced motion.
class ActivitySpinner : public QWidget {
    Q_OBJECT

  public:
    ActivitySpinner(int side, const QColor& tint, const DesktopAppearance* desktop,
                    QWidget* parent = nullptr);

    void setDesktopAppearance(const DesktopAppearance* desktop);
    [[nodiscard]] bool inMotion() const;
    [[nodiscard]] bool isTurning() const;
    [[nodiscard]] QSize sizeHint() const override { return {side_, side_}; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void followMotionSetting();

    int side_;
    QColor tint_;
    QPointer<const DesktopAppearance> desktop_;
    QVariantAnimation* turn_;
};

}  // namespace vertavo
