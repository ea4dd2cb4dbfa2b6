#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "camera/pose_measurement.h"

namespace vertavo {

// What the monitor asks of the camera (CameraPipeline is the one real one). Every call returns at
// once; the work and both callbacks happen on the camera queue. The callbacks are set once,
// before the first start. Every report carries the generation of the last start or stop
// processed before it.
class CameraControl {
  public:
    using SampleCallback =
        std::function<void(PoseMeasurement measurement, std::int64_t generation)>;
    // error absent = the camera started; cameraId is then its unique id (absent with an error).
    using StatusCallback =
        std::function<void(std::optional<std::string> error, std::optional<std::string> cameraId,
                           std::int64_t generation)>;

    virtual ~CameraControl() = default;

    virtual void setOnSample(SampleCallback callback) = 0;
    virtual void setOnStatus(StatusCallback callback) = 0;
    virtual void start(std::int64_t generation, double interval) = 0;
    virtual void stop(std::int64_t generation) = 0;
    virtual void setInterval(double interval) = 0;
    // Whether a calibration is running. It holds until changed, across stops, starts and
    // camera changes, and reaches the face detector before the next frame it reads.
    virtual void setCalibrating(bool calibrating) = 0;
};

}  // namespace vertavo
