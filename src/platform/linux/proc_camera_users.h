#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vertavo {

// A process that holds a camera node open, as /proc tells it.
struct CameraHolder {
    pid_t pid = 0;
    std::string name;  // its /proc/PID/comm
};

// The other processes that hold `node` open: one pass over /proc/*/fd (only this user's
// processes can be read), matching the character device's number, else the file itself.
// `self` never counts. Costs a stat per open descriptor on the desktop, so it is asked only
// when the camera was first found held, for the log; sorted by process id.
[[nodiscard]] std::vector<CameraHolder> cameraHolders(const std::filesystem::path& procRoot,
                                                      const std::filesystem::path& node,
                                                      pid_t self);

}  // namespace vertavo
