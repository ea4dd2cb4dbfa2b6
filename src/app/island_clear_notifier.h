#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

#include "monitor/ports/notifier.h"

namespace vertavo {

class NotchAlertController;

// Keeps the desktop's notification banner and the island apart where the desktop shows its
// banners in the island's place (GNOME Shell: top centre, just below the top bar). A request
// posted while the island is on screen is held and delivered as soon as the island has left;
// a newer one replaces a held one. Elsewhere, and whenever the island is not showing, requests
// pass straight on. Permission calls always pass straight on. Main thread only.
class IslandClearNotifier final : public QObject, public Notifier {
    Q_OBJECT
  public:
    // `inner` must outlive this object; `island` may go first (requests then pass on).
    IslandClearNotifier(Notifier& inner, NotchAlertController& island, bool bannersInIslandPlace,
                        QObject* parent = nullptr);

    void authorizationStatus(StatusHandler done) override;
    void requestAuthorization(GrantHandler done) override;
    void post(const NotificationRequest& request) override;

    [[nodiscard]] bool holding() const { return held_.has_value(); }

  private:
    void islandLeft();

    Notifier& inner_;
    QPointer<NotchAlertController> island_;
    bool bannersInIslandPlace_;
    std::optional<NotificationRequest> held_;
};

}  // namespace vertavo
