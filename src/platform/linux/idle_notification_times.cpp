#include "platform/linux/idle_notification_times.h"

#include <algorithm>

namespace vertavo {

double IdleNotificationTimes::idleSeconds(double uptime) const {
    if (!idledAt_) {
        return 0;
    }
    // An uptime before the idled moment (a clock read out of order) still leaves the timeout.
    return timeout_ + std::max(0.0, uptime - *idledAt_);
}

}  // namespace vertavo
