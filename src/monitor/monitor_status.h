#pragma once

#include <QString>
#include <optional>
#include <set>

#include "core/detection_state.h"

namespace vertavo {

// The flags the status texts are derived from. The first rule that applies wins, so the
// order of the checks in the functions below is part of their meaning.
struct MonitorStatus {
    bool permissionPending = false;
    bool cameraDenied = false;
    std::optional<QString> cameraError;
    std::set<QString> pauseReasons;
    bool isRunning = false;
    bool cameraReady = false;
    DetectionState state = DetectionState::needsCalibration;
    QString detectionHint;

    // Short title for the tray tooltip and the popover.
    [[nodiscard]] QString title() const;
    // The longer sentence under the title.
    [[nodiscard]] QString detail() const;
    // Name of the symbol image that stands for the situation.
    [[nodiscard]] QString symbol() const;
};

}  // namespace vertavo
