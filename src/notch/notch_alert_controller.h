#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <optional>

#include "core/detection_state.h"
#include "core/notch_alert_appearance.h"
#include "core/scheduler.h"
#include "notch/island_feedback.h"
#include "notch/island_model.h"

namespace vertavo {

class Announcer;
class IslandSurface;
class ReduceMotionSource;
class ScreenChangeNotifier;

// Decides when the island comes up, which message it shows, how it morphs and when it goes,
// with every wait on the injected scheduler. Main thread only. One timed sequence runs at a
// time: presenting, morphing or dismissing cancels the running one first, and a cancelled wait
// ends its sequence without touching anything.
//
// The ports must outlive the controller.
class NotchAlertController final : public QObject {
    Q_OBJECT

  public:
    NotchAlertController(Scheduler& scheduler, IslandSurface& surface, Announcer& announcer,
                         const ReduceMotionSource& motion, ScreenChangeNotifier& screens,
                         QObject* parent = nullptr);
    ~NotchAlertController() override;
    NotchAlertController(const NotchAlertController&) = delete;
    NotchAlertController& operator=(const NotchAlertController&) = delete;

    // A reminder is due (preview false) or the user asked to see one (preview true).
    void show(bool preview, NotchAlertAppearance appearance);
    // The monitor's current detection state; may present, morph or dismiss the island.
    void update(DetectionState posture);
    // Detection alerts are not allowed now: a visible island turns into "Monitoring paused".
    void dismissDetectionAlert();
    // Collapses and hides the island.
    void dismiss();
    // Termination: stops the sequence, hides the panel at once and stops watching screens.
    void shutdown();

    [[nodiscard]] IslandModel& model() { return model_; }
    [[nodiscard]] const IslandModel& model() const { return model_; }
    [[nodiscard]] std::optional<DetectionState> lastPosture() const { return lastPosture_; }
    [[nodiscard]] bool repeatedWarning() const { return repeatedWarning_; }
    // A timed sequence is pending.
    [[nodiscard]] bool hasLifecycle() const { return lifecycle_.has_value(); }
    // The island is on screen (from its presentation until its panel has left).
    [[nodiscard]] bool isShowing() const;

  signals:
    // The island's panel has just left the screen: at the end of a dismissal, or at shutdown.
    void withdrawn();

  private:
    void present(bool preview, NotchAlertAppearance appearance, IslandFeedback feedback);
    void transition(IslandFeedback to, double seconds);

    void runPreviewStep(std::size_t index);
    void announce(IslandFeedback feedback);
    void cancelLifecycle();
    // The next step of the running sequence, after `seconds`.
    void waitThen(double seconds, std::function<void()> step);

    Scheduler& scheduler_;
    IslandSurface& surface_;
    Announcer& announcer_;
    const ReduceMotionSource& motion_;

    IslandModel model_;
    std::optional<Scheduler::Token> lifecycle_;
    std::optional<DetectionState> lastPosture_;
    bool repeatedWarning_ = false;
    QMetaObject::Connection screenObserver_;
};

}  // namespace vertavo
