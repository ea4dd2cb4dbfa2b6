#pragma once

#include <functional>
#include <string>

namespace vertavo {

// The notification permission as the monitor maps it to `notificationStatus`:
// authorized → "Allowed"; denied → "No notification service is running";
// notDetermined → "Not requested".
enum class NotificationAuthorizationStatus {
    notDetermined,
    denied,
    authorized,
};

// One notification to deliver at once. Requests with the same identifier replace each other:
// a newer one takes the place of an older one that is still shown.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

// The desktop's notification service.
//
// Completion callbacks may run on any thread and may even run before the call returns; the
// caller moves the answer to its own thread and holds itself weakly there. Every call answers
// exactly once while the notifier exists, also when the service is missing.
class Notifier {
  public:
    using StatusHandler = std::function<void(NotificationAuthorizationStatus)>;
    using GrantHandler = std::function<void(bool granted)>;

    virtual ~Notifier() = default;

    // Reads the current permission.
    virtual void authorizationStatus(StatusHandler done) = 0;
    // Asks for permission to show alerts with sound; `granted` tells the answer.
    virtual void requestAuthorization(GrantHandler done) = 0;
    // Delivers a request at once, without result; whether it is shown is up to the service.
    virtual void post(const NotificationRequest& request) = 0;
};

}  // namespace vertavo
