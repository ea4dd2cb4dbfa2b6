/*
 * Holds the island's state and tells listeners about changes. Setting a value that is already
 * stored does nothing, so the animation passed with it is dropped too.
 */
#include "notch/island_model.h"

namespace vertavo {

IslandModel::IslandModel(QObject* parent) : QObject(parent) {}

void IslandModel::setExpanded(bool expanded, IslandAnimation animation) {
    if (expanded_ == expanded) {
        return;
    }
    expanded_ = expanded;
    emit expandedChanged(expanded, animation);
}

void IslandModel::setContentVisible(bool visible, IslandAnimation animation) {
    if (contentVisible_ == visible) {
        return;
    }
    contentVisible_ = visible;
    emit contentVisibleChanged(visible, animation);
}

void IslandModel::setFeedback(IslandFeedback feedback, IslandAnimation animation) {
    if (feedback_ == feedback) {
        return;
    }
    // Stored before the signal, so a directly connected slot reads the new value, and setting it
    // again from there ends at the check above.
    feedback_ = feedback;
    emit feedbackChanged(feedback, animation);
}

void IslandModel::setAppearance(NotchAlertAppearance appearance, IslandAnimation animation) {
    if (appearance_ == appearance) {
        return;
    }
    appearance_ = appearance;
    emit appearanceChanged(appearance, animation);
}

}  // namespace vertavo
