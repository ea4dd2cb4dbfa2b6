#pragma once

#include <QObject>

#include "core/notch_alert_appearance.h"
#include "notch/island_animation.h"
#include "notch/island_feedback.h"

Q_DECLARE_METATYPE(vertavo::NotchAlertAppearance)

namespace vertavo {

// The state the island view draws, shared by the controller and every view instance. Each
// setter emits its signal only when the value really changes, after storing it, and passes the
// animation the view should use for that change.
class IslandModel final : public QObject {
    Q_OBJECT

  public:
    explicit IslandModel(QObject* parent = nullptr);

    [[nodiscard]] bool expanded() const { return expanded_; }
    [[nodiscard]] bool contentVisible() const { return contentVisible_; }
    [[nodiscard]] IslandFeedback feedback() const { return feedback_; }
    [[nodiscard]] NotchAlertAppearance appearance() const { return appearance_; }

    void setExpanded(bool expanded, IslandAnimation animation = IslandAnimation::none());
    void setContentVisible(bool visible, IslandAnimation animation = IslandAnimation::none());
    void setFeedback(IslandFeedback feedback, IslandAnimation animation = IslandAnimation::none());
    void setAppearance(NotchAlertAppearance appearance,
                       IslandAnimation animation = IslandAnimation::none());

    // A preview cycle is running; nobody observes this field.
    bool preview = false;

  signals:
    void expandedChanged(bool expanded, vertavo::IslandAnimation animation);
    void contentVisibleChanged(bool visible, vertavo::IslandAnimation animation);
    void feedbackChanged(vertavo::IslandFeedback feedback, vertavo::IslandAnimation animation);
    void appearanceChanged(vertavo::NotchAlertAppearance appearance,
                           vertavo::IslandAnimation animation);

  private:
    bool expanded_ = false;
    bool contentVisible_ = false;
    IslandFeedback feedback_ = IslandFeedback::warning;
    NotchAlertAppearance appearance_ = NotchAlertAppearance::system;
};

}  // namespace vertavo
