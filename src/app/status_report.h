#pragma once

#include <QJsonObject>

namespace vertavo {

class PostureMonitor;

// The running instance's state as `vertavo --status` prints it: state (the detection state's
// case name), isRunning, pauseReasons (sorted), statusTitle, statusDetail, isCalibrated,
// calibrationProgress, cameraReady, cameraError (text or null), storageError (the
// popover's storage warning, or null), onboardingComplete and today
// (goodSeconds, slouchSeconds, nudges, uprightPercent: whole percent or null).
[[nodiscard]] QJsonObject statusReport(const PostureMonitor& monitor);

}  // namespace vertavo
