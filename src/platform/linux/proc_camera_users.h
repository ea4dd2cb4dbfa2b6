#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vertavo {

// Which other processes stream from a camera node, read from /proc.
//
// The rule: a process streams from the node when its /proc/PID/maps holds a mapping of the node
// itself. Streaming with V4L2 memory-mapped buffers (what capture programs, libv4l2's read
// emulation and the desktop's media daemon do while serving a camera to an application) maps the
// driver's buffers from the node, and the kernel names that mapping after the node. A process
// that merely holds the node open (the media daemon watching for cameras, a settings panel
// listing them) has no such mapping and does not count. This process is never counted: our own
// session maps the same buffers. Processes whose maps we may not read belong to other users and
// are skipped. Streaming with user-pointer or exported DMA buffers leaves no such mapping; such a
// process shows only when our own start fails because the camera is busy.
class ProcCameraUsers {
  public:
    explicit ProcCameraUsers(std::filesystem::path procRoot = "/proc", pid_t self = ::getpid());

    // `node` as the kernel names it in maps, e.g. "/dev/video0". Sorted by process id.
    [[nodiscard]] std::vector<pid_t> streamingProcesses(const std::string& node) const;
    [[nodiscard]] bool inUseByAnotherProcess(const std::string& node) const {
        return !streamingProcesses(node).empty();
    }

    // True when one line of a maps file is a mapping of `node`.
    [[nodiscard]] static bool mapsLineNamesNode(const std::string& line, const std::string& node);

  private:
    std::filesystem::path procRoot_;
    pid_t self_;
};

}  // namespace vertavo
