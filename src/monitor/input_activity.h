#pragma once

namespace vertavo {

// The application's own record of the user's last interaction, in seconds of system uptime,
// and the rule that decides when the user counts as away.
struct InputActivity {
    // Both the system-wide idle time and the time since the last interaction must reach this.
    static constexpr double idleLimit = 300;

    double lastInteraction = 0;

    explicit InputActivity(double now) : lastInteraction(now) {}

    void recordInteraction(double now) { lastInteraction = now; }

    // True when enabled, both inputs are usable and the user has been idle for at least
    // idleLimit seconds by both measures. An interaction that lies in the future never pauses.
    [[nodiscard]] bool shouldPause(double systemIdle, double now, bool enabled) const;
};

}  // namespace vertavo
