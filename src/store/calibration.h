#pragma once

#include <QString>
#include <utility>

#include "core/clock.h"

namespace vertavo {

// The upright baseline learned by the last successful calibration, with its camera.
struct Calibration {
    // Version of the measurement in use: the ratio formula and the face detection that feeds it.
    // Only calibrations measured with it are valid. 1: files from before the version was
    // stored; 2: BlazeFace on every whole frame; 3: BlazeFace following the face on a crop,
    // whose boxes sit a few per cent apart from the whole-frame ones.
    static constexpr int currentMetricVersion = 3;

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
