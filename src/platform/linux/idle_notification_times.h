#pragma once

#include <optional>

namespace vertavo {

// Idle seconds from a compositor's idle notification: the compositor says when the seat has had
// no input for the notification's timeout ("idled") and when input comes again ("resumed"), and
// nothing in between. So the seat has been idle since the idled moment minus the timeout; before
// an idled event the idle time is somewhere below the timeout and counts as 0. The reading is
// therefore never more than the truth, and a user at the keyboard is never called away. Times
// are seconds of system uptime.
class IdleNotificationTimes {
  public:
    explicit IdleNotificationTimes(double timeoutSeconds) : timeout_(timeoutSeconds) {}

    void idled(double uptime) { idledAt_ = uptime; }
    void resumed() { idledAt_.reset(); }
    [[nodiscard]] bool isIdle() const { return idledAt_.has_value(); }
    [[nodiscard]] double timeout() const { return timeout_; }

    [[nodiscard]] double idleSeconds(double uptime) const;

  private:
    double timeout_;
    std::optional<double> idledAt_;
};

}  // namespace vertavo
