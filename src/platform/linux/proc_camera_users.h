#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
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
//
// Open descriptors cannot stand in for the maps: a mapping outlives the descriptor it was made
// from, and it keeps the camera's buffers (and so the camera) claimed. Reading every process's
// maps costs milliseconds on a desktop, so each process's answer is remembered with the size of
// its mappings other than private writable data (from /proc/PID/statm; heap churn does not move
// it, mapping the camera's shared buffers does). The maps are read again only when that size
// changed, when the process is new or mapped the node last time, and once every
// kFullRescanEvery calls (a mapping made while exactly as much was unmapped elsewhere is found
// then). Another user's process, whose maps we may not open, costs one failed open a call.
// Thread-safe.
class ProcCameraUsers {
  public:
    static constexpr int kFullRescanEvery = 30;

    explicit ProcCameraUsers(std::filesystem::path procRoot = "/proc", pid_t self = ::getpid());

    // `node` as the kernel names it in maps, e.g. "/dev/video0". Sorted by process id.
    [[nodiscard]] std::vector<pid_t> streamingProcesses(const std::string& node) const;
    [[nodiscard]] bool inUseByAnotherProcess(const std::string& node) const {
        return !streamingProcesses(node).empty();
    }

    // True when one line of a maps file is a mapping of `node`.
    [[nodiscard]] static bool mapsLineNamesNode(const std::string& line, const std::string& node);

    // How many maps files the calls so far have read (for tests and measurements).
    [[nodiscard]] std::uint64_t mapsReads() const;

  private:
    struct Remembered {
        std::uint64_t size;  // the statm size above, in pages, when the maps were read
        bool readable;       // the maps could be opened (not another user's process)
        bool maps;           // the maps held the node then
        std::uint64_t seen;  // the scan that last saw the process
    };

    std::filesystem::path procRoot_;
    pid_t self_;
    mutable std::mutex mutex_;
    mutable std::string node_;  // the node the remembered answers are about
    mutable std::unordered_map<pid_t, Remembered> remembered_;
    mutable std::uint64_t scans_ = 0;
    mutable std::uint64_t mapsReads_ = 0;
};

}  // namespace vertavo
