#pragma once

#include <QString>
#include <utility>

#include "core/clock.h"

namespace vertavo {

// The upright baseline learned by the last successful calibration, with its camera.
struct Calibration {
    // Version of the ratio formula in use; only calibrations measured with it are valid.
    static constexpr int currentMetricVersion = 2;

    double baseline = 0;
    QString cameraID;
    WallTime date = 0;
    int metricVersion = currentMetricVersion;

    Calibration() = default;
    Calibration(double baseline, QString cameraID, WallTime date)
        : baseline(baseline), cameraID(std::move(cameraID)), date(date) {}

    // Usable only with the current metric and with the camera that measured it.
    [[nodiscard]] bool isValid(const QString& cameraInUse) const {
        return metricVersion == currentMetricVersion && cameraID == cameraInUse;
    }

    friend bool operator==(const Calibration&, const Calibration&) = default;
};

}  // namespace vertavo
