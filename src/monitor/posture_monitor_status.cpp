// The derived texts every view shows.

#include <algorithm>

#include "monitor/monitor_status.h"
#include "monitor/posture_monitor.h"

namespace vertavo {

namespace {

// Derives the display texts and today's summary from the monitor's current values. Each text
// getter takes a new snapshot through statusOf() and lets MonitorStatus choose the wording, so
// nothing is cached that could go out of date.
MonitorStatus statusOf(const PostureMonitor& monitor) {
    MonitorStatus status;
    status.permissionPending = monitor.permissionPending();
    status.cameraDenied = monitor.cameraDenied();
    status.cameraError = monitor.cameraError();
    status.pauseReasons = monitor.pauseReasons();
    status.isRunning = monitor.isRunning();
    status.cameraReady = monitor.cameraReady();
    status.state = monitor.state();
    status.detectionHint = monitor.detectionHint();
    return status;
}

}  // namespace

QString PostureMonitor::statusTitle() const {
    return statusOf(*this).title();
}

QString PostureMonitor::statusDetail() const {
    return statusOf(*this).detail();
}

QString PostureMonitor::statusSymbol() const {
    return statusOf(*this).symbol();
}

// The key is computed from the clock on each call, so the result moves to the new day without any
// change to days_. A day with no entry yields a new summary that is returned but not stored.
DailySummary PostureMonitor::today() const {
    const QString key = DailySummary::dayKey(deps_.clock->now());
    const auto found = std::find_if(days_.begin(), days_.end(),
                                    [&key](const DailySummary& day) { return day.id == key; });
    return found != days_.end() ? *found : DailySummary(key);
}

}  // namespace vertavo
