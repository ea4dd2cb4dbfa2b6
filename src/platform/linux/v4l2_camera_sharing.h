#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "platform/linux/v4l2_io.h"

namespace vertavo {

// Whether another application uses the camera, shared by the capture session (which sees the
// other application's opens and closes, and holds our handle) and the devices the tick asks.
//
// In use: another handle owns the stream now, or another process opened or closed the node
// within the last kSettleSeconds. The first is asked of the driver with REQBUFS 0 on our idle
// handle (one that neither streams nor is starting): it fails with EBUSY exactly when another
// handle owns the stream, and changes nothing otherwise. A held camera also counts as activity,
// so monitoring resumes kSettleSeconds after the other application let go, and brief probes (a
// page listing cameras) pause us once instead of flapping. Thread-safe.
class V4l2CameraSharing {
  public:
    static constexpr double kSettleSeconds = 10.0;

    // allowFanotify false: the session watches the node with inotify only.
    V4l2CameraSharing(std::shared_ptr<V4l2Io> io, std::shared_ptr<const Clock> clock,
                      bool allowFanotify = true)
        : io_(std::move(io)), clock_(std::move(clock)), allowFanotify_(allowFanotify) {}

    [[nodiscard]] bool allowFanotify() const { return allowFanotify_; }

    // Called (on the asking thread, outside the lock) when the camera is first found in use
    // after being free: who holds it is looked up then, for the log, and not every tick.
    void setOnInUse(std::function<void(const std::filesystem::path& node)> onInUse);

    // Camera queue: our handle on `node` while it is idle; -1 while it streams, starts or is
    // closed.
    void setIdleHandle(const std::filesystem::path& node, int fd);
    // Camera queue: another process opened or closed the node, or held it when we started.
    void sawForeignActivity();

    // Any thread (the tick, once a second). Issues at most one REQBUFS 0 a call.
    [[nodiscard]] bool inUseByAnotherApplication(const std::filesystem::path& node);

  private:
    [[nodiscard]] bool askLocked(const std::filesystem::path& node);

    std::shared_ptr<V4l2Io> io_;
    std::shared_ptr<const Clock> clock_;
    bool allowFanotify_;
    std::mutex mutex_;
    std::filesystem::path node_;
    int idleFd_ = -1;
    std::optional<double> lastActivity_;  // uptime
    bool wasInUse_ = false;
    std::function<void(const std::filesystem::path&)> onInUse_;
};

}  // namespace vertavo
