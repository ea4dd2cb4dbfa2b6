#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vertavo {

// What VIDIOC_QUERYCAP says about one /dev/video* node, or why it could not be asked.
struct V4l2NodeInfo {
    bool opened = false;
    int openError = 0;       // errno of the failed open
    std::uint32_t caps = 0;  // the node's own capabilities (device_caps when the driver has them)
    std::string driver;
    std::string card;
    std::string busInfo;

    // A video-capture node (not metadata, not a memory-to-memory codec, not an output).
    [[nodiscard]] bool isVideoCapture() const;
    [[nodiscard]] bool canStream() const;
};

// Asks a node; the real one opens it, queries and closes it again. Replaced on fixture trees.
using V4l2Probe = std::function<V4l2NodeInfo(const std::filesystem::path& node)>;
[[nodiscard]] V4l2NodeInfo probeV4l2Node(const std::filesystem::path& node);

}  // namespace vertavo
