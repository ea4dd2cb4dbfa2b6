/*
 * Passes each camera control call straight on to one pipeline, keeping no state besides the
 * reference, so generations and intervals arrive unchanged and any ordering or threading rules are
 * the pipeline's own.
 */
#pragma once

#include "camera/camera_pipeline.h"
#include "monitor/camera_control.h"

namespace vertavo {

// The monitor's view of the real camera pipeline; the pipeline must outlive it.
class PipelineCameraControl final : public CameraControl {
  public:
    explicit PipelineCameraControl(CameraPipeline& pipeline) : pipeline_(pipeline) {}

    void setOnSample(SampleCallback callback) override {
        // The callback is this method's own parameter, so it can be moved on.
        pipeline_.setOnSample(std::move(callback));
    }
    void setOnStatus(StatusCallback callback) override {
        pipeline_.setOnStatus(std::move(callback));
    }
    void start(std::int64_t generation, double interval) override {
        pipeline_.start(generation, interval);
    }
    void stop(std::int64_t generation) override { pipeline_.stop(generation); }
    void setInterval(double interval) override { pipeline_.setInterval(interval); }

  private:
    CameraPipeline& pipeline_;
};

}  // namespace vertavo
