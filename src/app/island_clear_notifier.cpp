/*
 * Forwards all calls to the wrapped notifier, except a post that arrives while the island is
 * showing where banners share its place. That one waits in held_, a single slot, until either
 * signal of the controller calls islandLeft().
 */
#include "app/island_clear_notifier.h"

#include <utility>

#include "notch/notch_alert_controller.h"

namespace vertavo {

IslandClearNotifier::IslandClearNotifier(Notifier& inner, NotchAlertController& island,
                                         bool bannersInIslandPlace, QObject* parent)
    : QObject(parent),
      inner_(inner),
      island_(&island),
      bannersInIslandPlace_(bannersInIslandPlace) {
    connect(&island, &NotchAlertController::withdrawn, this, &IslandClearNotifier::islandLeft);
    // A controller that goes while a request is held takes its island with it.
    connect(&island, &QObject::destroyed, this, &IslandClearNotifier::islandLeft);
}

void IslandClearNotifier::authorizationStatus(StatusHandler done) {
    inner_.authorizationStatus(std::move(done));
}

void IslandClearNotifier::requestAuthorization(GrantHandler done) {
    inner_.requestAuthorization(std::move(done));
}

void IslandClearNotifier::post(const NotificationRequest& request) {
    // island_ is a QPointer, so it reads null once the controller is destroyed and posts go
    // straight on.
    if (bannersInIslandPlace_ && island_ != nullptr && island_->isShowing()) {
        held_ = request;
        return;
    }
    inner_.post(request);
}

void IslandClearNotifier::islandLeft() {
    // The slot is emptied before the post, so a destroyed signal after withdrawn finds nothing and
    // the request goes out once.
    if (std::optional<NotificationRequest> request = std::exchange(held_, std::nullopt)) {
        inner_.post(*request);
    }
}

}  // namespace vertavo
