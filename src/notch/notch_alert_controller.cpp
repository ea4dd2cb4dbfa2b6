/*
 * Runs the island as a chain of timed steps over one model and one surface. present() prepares the
 * panel and starts the chain of growing, showing content, holding and dismissing; transition()
 * changes the message and starts a new hold; dismiss() shrinks the island and hides it after a
 * delay. Their waits go through waitThen(), which keeps the pending token in lifecycle_, so a
 * newer event can cancel what an older one had planned. update() picks among them from the change
 * of detection state and from whether the panel is visible.
 */
#include "notch/notch_alert_controller.h"

#include <QPointer>
#include <array>

#include "notch/announcer.h"
#include "notch/island_surface.h"
#include "notch/reduce_motion_source.h"
#include "notch/screen_change_notifier.h"

namespace vertavo {

namespace {

constexpr double delayBeforeGrowing = 0.03;
constexpr double delayBeforeContent = 0.06;
constexpr double holdAfterPresentation = 4.0;
constexpr double holdAfterMorph = 2.0;
constexpr double holdAfterRelapse = 4.0;
constexpr double previewStep = 1.5;
// Both delays are a little longer than the matching shrink animation (0.28 against 0.24, reduced
// 0.14 against 0.12), so the panel is hidden after the collapse and not in the middle of it.
constexpr double delayBeforeOrderOut = 0.28;
constexpr double delayBeforeOrderOutReduced = 0.14;

constexpr IslandAnimation growing = IslandAnimation::spring(0.28, 0.88, 0.0);
constexpr IslandAnimation growingReduced = IslandAnimation::easeOut(0.15);
constexpr IslandAnimation fade = IslandAnimation::easeOut(0.18);
constexpr IslandAnimation shrinking = IslandAnimation::easeOut(0.24);
constexpr IslandAnimation shrinkingReduced = IslandAnimation::easeOut(0.12);

constexpr std::array<IslandFeedback, 5> previewCycle = {
    IslandFeedback::reminder, IslandFeedback::trackingLost, IslandFeedback::calibrating,
    IslandFeedback::ready, IslandFeedback::recovered};

}  // namespace

NotchAlertController::NotchAlertController(Scheduler& scheduler, IslandSurface& surface,
                                           Announcer& announcer, const ReduceMotionSource& motion,
                                           ScreenChangeNotifier& screens, QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      surface_(surface),
      announcer_(announcer),
      motion_(motion) {
    // Queued: the reaction runs on a later turn of the main loop, never inside the screen
    // bookkeeping that raised it. The island is not moved: the next presentation places it.
    screenObserver_ = connect(
        &screens, &ScreenChangeNotifier::screenParametersChanged, this, [this]() { dismiss(); },
        Qt::QueuedConnection);
}

NotchAlertController::~NotchAlertController() {
    cancelLifecycle();
    // The panel's view draws from our model, which goes with us: whatever was under way (a
    // dismissal included), the panel leaves the screen now.
    if (surface_.exists() && surface_.isVisible()) {
        surface_.hide();
    }
    disconnect(screenObserver_);
}

void NotchAlertController::show(bool preview, NotchAlertAppearance appearance) {
    // Once a real warning has been shown, later ones appear as reminders until update() clears the
    // flag. A preview neither reads nor sets it.
    if (repeatedWarning_ && !preview) {
        present(false, appearance, IslandFeedback::reminder);
        repeatedWarning_ = true;
        return;
    }
    present(preview, appearance, IslandFeedback::warning);
    if (!preview) {
        repeatedWarning_ = true;
    }
}

void NotchAlertController::update(DetectionState posture) {
    // During a preview the state is not even recorded, so the first update after it is compared
    // with the state from before the preview.
    if (model_.preview) {
        return;
    }
    const std::optional<DetectionState> previous = lastPosture_;
    lastPosture_ = posture;
    // Only changes act. On the first call there is no previous state, which counts as a change.
    if (previous == posture) {
        return;
    }
    if (posture == DetectionState::calibrating) {
        present(false, model_.appearance(), IslandFeedback::calibrating);
        return;
    }
    // These two results of a calibration are presented even when the panel is hidden. Other states
    // that follow calibration go on to the code below, which changes a visible island only.
    if (previous == DetectionState::calibrating) {
        if (posture == DetectionState::good) {
            present(false, model_.appearance(), IslandFeedback::ready);
            return;
        }
        if (posture == DetectionState::calibrationFailed) {
            present(false, model_.appearance(), IslandFeedback::calibrationFailed);
            return;
        }
    }
    // Cleared before the visibility check, so good posture counts even when the island has already
    // gone.
    if (posture == DetectionState::good) {
        repeatedWarning_ = false;
    }
    if (!surface_.exists() || !surface_.isVisible()) {
        return;
    }
    switch (posture) {
        case DetectionState::good:
            transition(IslandFeedback::recovered, holdAfterMorph);
            break;
        case DetectionState::slouching:
            // A warning or reminder that is already up keeps its message and its running hold;
            // only an island showing one of these two messages turns back into a warning.
            if (model_.feedback() == IslandFeedback::recovered ||
                model_.feedback() == IslandFeedback::trackingLost) {
                transition(IslandFeedback::warning, holdAfterRelapse);
            }
            break;
        case DetectionState::noPerson:
            transition(IslandFeedback::trackingLost, holdAfterMorph);
            break;
        case DetectionState::calibrationFailed:
            transition(IslandFeedback::calibrationFailed, holdAfterMorph);
            break;
        case DetectionState::needsCalibration:
            dismiss();
            break;
        case DetectionState::calibrating:
            break;  // handled above
    }
}

void NotchAlertController::dismissDetectionAlert() {
    if (model_.preview || !surface_.exists() || !surface_.isVisible()) {
        return;
    }
    // Repeated calls must not restart the hold, or the paused message would stay up for as long as
    // they keep coming.
    if (model_.feedback() != IslandFeedback::paused) {
        transition(IslandFeedback::paused, holdAfterMorph);
    }
}

void NotchAlertController::dismiss() {
    cancelLifecycle();
    if (!surface_.exists() || !surface_.isVisible()) {
        return;
    }
    // Read once, so that the animation and the wait before hiding follow the same setting.
    const bool reduce = motion_.reduceMotion();
    const IslandAnimation animation = reduce ? shrinkingReduced : shrinking;
    model_.setContentVisible(false, animation);
    model_.setExpanded(false, animation);
    waitThen(reduce ? delayBeforeOrderOutReduced : delayBeforeOrderOut, [this]() {
        surface_.hide();
        // Reset only after the panel is hidden, so update() keeps ignoring states while a preview
        // collapses.
        model_.preview = false;
        emit withdrawn();
    });
}

bool NotchAlertController::isShowing() const {
    return surface_.exists() && surface_.isVisible();
}

void NotchAlertController::shutdown() {
    cancelLifecycle();
    // Taken before hide(), because afterwards isShowing() is false and the signal would not be
    // sent.
    const bool wasShowing = isShowing();
    if (surface_.exists()) {
        surface_.hide();
    }
    if (wasShowing) {
        emit withdrawn();
    }
    disconnect(screenObserver_);
    screenObserver_ = {};
}

void NotchAlertController::present(bool preview, NotchAlertAppearance appearance,
                                   IslandFeedback feedback) {
    // The running sequence is cancelled only after a screen is found. Cancelling it earlier would
    // leave a visible island without its pending dismissal when no screen is available.
    if (!surface_.chooseScreen()) {
        return;
    }
    cancelLifecycle();
    surface_.configurePanel();

    model_.preview = preview;
    model_.setAppearance(appearance);
    model_.setFeedback(feedback);
    // The model outlives each presentation and may still be expanded when one replaces another, so
    // it is collapsed before the new view is created.
    model_.setExpanded(false);
    model_.setContentVisible(false);

    // The surface outlives the controller and receives this callback, so the guarded pointer turns
    // a late click into nothing.
    QPointer<NotchAlertController> weak(this);
    surface_.showContent(model_, [weak]() {
        if (weak) {
            weak->dismiss();
        }
    });

    const bool reduce = motion_.reduceMotion();
    // Content appears 0.09 s after this point (0.03 + 0.06) and a normal presentation starts to
    // dismiss at 4.09 s. With reduced motion the second wait is 0, giving 0.03 s and 4.03 s.
    waitThen(delayBeforeGrowing, [this, reduce, preview]() {
        model_.setExpanded(true, reduce ? growingReduced : growing);
        waitThen(reduce ? 0.0 : delayBeforeContent, [this, preview]() {
            model_.setContentVisible(true, fade);
            announce(model_.feedback());
            if (preview) {
                runPreviewStep(0);
            } else {
                waitThen(holdAfterPresentation, [this]() { dismiss(); });
            }
        });
    });
}

// Each step schedules the next, so one cancelled wait ends the whole cycle. Index 0 runs 1.5 s
// after the content appears and index 4 at 7.5 s, where the dismissal begins in the same step.
void NotchAlertController::runPreviewStep(std::size_t index) {
    waitThen(previewStep, [this, index]() {
        model_.setFeedback(previewCycle.at(index), fade);
        if (index + 1 == previewCycle.size()) {
            dismiss();
        } else {
            runPreviewStep(index + 1);
        }
    });
}

void NotchAlertController::transition(IslandFeedback to, double seconds) {
    cancelLifecycle();
    model_.setFeedback(to, fade);
    if (surface_.exists()) {
        announce(to);
    }
    waitThen(seconds, [this]() { dismiss(); });
}

void NotchAlertController::announce(IslandFeedback feedback) {
    announcer_.announce(announcement(feedback));
}

void NotchAlertController::cancelLifecycle() {
    if (lifecycle_) {
        scheduler_.cancel(*lifecycle_);
        lifecycle_.reset();
    }
}

void NotchAlertController::waitThen(double seconds, std::function<void()> step) {
    // The destructor cancels the pending wait, so a step never runs without its controller.
    lifecycle_ = scheduler_.wait(seconds, [this, step = std::move(step)]() {
        // Cleared before the step runs, because the step may call waitThen() again; clearing
        // afterwards would lose the new token and that wait could no longer be cancelled.
        lifecycle_.reset();
        step();
    });
}

}  // namespace vertavo
