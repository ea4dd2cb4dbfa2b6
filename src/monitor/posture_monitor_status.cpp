// The derived texts every view shows.

#include <algorithm>

#include "monitor/monitor_status.h"
#include "monitor/posture_monitor.h"

namespace vertavo {

// Copies the monitor's current values into a `MonitorStatus`, from which title, detail and symbol
// are derived anew on each call, so nothing cached can fall behind the state.
MonitorStatus PostureMonitor::status() const {
    MonitorStatus status;
    status.permissionPending = permissionPending();
    status.cameraDenied = cameraDenied();
    status.cameraError = cameraError();
    status.pauseReasons = pauseReasons();
    status.isRunning = isRunning();
    status.cameraReady = cameraReady();
    status.state = state();
    status.detectionHint = detectionHint();
    return status;
}

QString PostureMonitor::statusTitle() const {
    return status().title();
}

QString PostureMonitor::statusDetail() const {
    return status().detail();
}

QString PostureMonitor::statusSymbol() const {
    return status().symbol();
}

// Looks today's key up in `days_` on every call, so the result changes at the day boundary without
// a reset. A day with no record yet gives a fresh summary that is not added to the history.
DailySummary PostureMonitor::today() const {
    const QString key = DailySummary::dayKey(deps_.clock->now());
    const auto found = std::find_if(days_.begin(), days_.end(),
                                    [&key](const DailySummary& day) { return day.id == key; });
    return found != days_.end() ? *found : DailySummary(key);
}

}  // namespace vertavo
