#pragma once

#include "core/notch_alert_appearance.h"

namespace vertavo {

// The user's tunable settings. Numbers are always used through validated().
struct PostureSettings {
    double sampleInterval = 0.5;
    int consecutiveBadSamplesThreshold = 2;
    double slouchTolerance = 0.18;
    double nudgeCooldown = 90;
    bool notificationsEnabled = true;
    bool notchAlertsEnabled = true;
    bool systemNotificationsEnabled = false;
    bool soundEnabled = false;
    bool idlePauseEnabled = true;
    NotchAlertAppearance notchAlertAppearance = NotchAlertAppearance::system;
    int detectionVersion = 2;

    // A copy with every number brought into its range (non-finite values take the default).
    [[nodiscard]] PostureSettings validated() const;

    friend bool operator==(const PostureSettings&, const PostureSettings&) = default;
};

}  // namespace vertavo
