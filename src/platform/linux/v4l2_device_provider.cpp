/*
 * Picks the default camera: it collects the videoN entries under the dev root, tries them in
 * number order and returns a device for the first suitable one, or null. Probe results of nodes
 * that opened are kept under a mutex and reused while the file looks unchanged. The devices it
 * makes share one sharing state, to which the constructor attaches the logging of who holds the
 * camera.
 */
#include "platform/linux/v4l2_device_provider.h"

#include "platform/linux/proc_camera_users.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace vertavo {

namespace fs = std::filesystem;

namespace {

Q_LOGGING_CATEGORY(lcCamera, "vertavo.camera")

// N of "videoN", or -1.
int videoNumber(const std::string& name) {
    constexpr std::string_view prefix = "video";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    int n = -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    // Digits must run to the end of the name: "video10" gives 10, but "video1x" stops at the x and
    // gives -1.
    const auto [ptr, err] = std::from_chars(first, last, n);
    return err == std::errc() && ptr == last ? n : -1;
}

}  // namespace

V4l2DeviceProvider::V4l2DeviceProvider(V4l2Roots roots, V4l2Probe probe,
                                       std::shared_ptr<V4l2CameraSharing> sharing)
    : roots_(std::move(roots)),
      probe_(std::move(probe)),
      sharing_(sharing ? std::move(sharing)
                       : std::make_shared<V4l2CameraSharing>(V4l2Io::system(),
                                                             std::make_shared<SystemClock>())) {
    // Copies are captured instead of this, because devices also own the sharing state and may keep
    // it alive after the provider is gone.
    sharing_->setOnInUse([proc = roots_.proc, self = roots_.self](const fs::path& node) {
        const auto holders = cameraHolders(proc, node, self);
        if (holders.empty()) {
            qCInfo(lcCamera, "Camera used by another app");
        }
        for (const CameraHolder& holder : holders) {
            qCInfo(lcCamera, "Camera used by another app: %s (%d)", holder.name.c_str(),
                   static_cast<int>(holder.pid));
        }
    });
}

std::shared_ptr<CaptureDevice> V4l2DeviceProvider::defaultVideoDevice() const {
    return defaultV4l2Device();
}

std::shared_ptr<V4l2CaptureDevice> V4l2DeviceProvider::defaultV4l2Device() const {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code ec;
    for (fs::directory_iterator it(roots_.dev, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const int n = videoNumber(name); n >= 0) {
            nodes.emplace_back(n, name);
        }
    }
    // Pairs compare by number first, so video2 comes before video10; sorting by name would reverse
    // them.
    std::sort(nodes.begin(), nodes.end());

    for (const auto& [number, name] : nodes) {
        const fs::path node = roots_.dev / name;
        const V4l2NodeInfo info = probeRemembered(node);
        // A node that did not open has no capabilities to judge by, so its sysfs index decides; a
        // camera that is merely locked can still be returned.
        if (info.opened ? !info.isVideoCapture() : isSecondaryNode(name)) {
            continue;
        }
        if (!info.opened && info.openError == ENOENT) {
            continue;  // vanished meanwhile
        }
        std::string id = byIdName(node);
        if (id.empty()) {
            id = info.opened ? info.busInfo + ":" + info.card : "video4linux:" + name;
        }
        return std::make_shared<V4l2CaptureDevice>(node, "/dev/" + name, std::move(id), probe_,
                                                   sharing_);
    }
    return nullptr;
}

V4l2NodeInfo V4l2DeviceProvider::probeRemembered(const fs::path& node) const {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) {
        return probe_(node);
    }
    {
        std::lock_guard lock(mutex_);
        const auto it = remembered_.find(node);
        // Changing a node's owner or permissions moves its ctime, so that leads to a fresh probe
        // even though number and inode stay the same.
        if (it != remembered_.end() && it->second.rdev == st.st_rdev &&
            it->second.inode == st.st_ino && it->second.changed.tv_sec == st.st_ctim.tv_sec &&
            it->second.changed.tv_nsec == st.st_ctim.tv_nsec) {
            return it->second.info;
        }
    }
    // The probe runs without the lock, so a slow node does not hold up other callers; two threads
    // may then probe the same node, and the later one's result stands.
    V4l2NodeInfo info = probe_(node);
    std::lock_guard lock(mutex_);
    if (info.opened) {
        remembered_[node] = {st.st_rdev, st.st_ino, st.st_ctim, info};
    } else {
        remembered_.erase(node);  // a locked node may be unlocked any time: ask again
    }
    return info;
}

// The first link (by name) in <dev>/v4l/by-id that resolves to the node.
std::string V4l2DeviceProvider::byIdName(const fs::path& node) const {
    std::vector<fs::path> links;
    std::error_code ec;
    for (fs::directory_iterator it(roots_.dev / "v4l" / "by-id", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_symlink(ec)) {
            links.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting keeps the id stable when several links lead to one
    // node.
    std::sort(links.begin(), links.end());
    for (const auto& link : links) {
        if (fs::equivalent(link, node, ec) && !ec) {
            return link.filename().string();
        }
    }
    return {};
}

// sysfs numbers the nodes of one camera; only index 0 carries the picture.
bool V4l2DeviceProvider::isSecondaryNode(const std::string& name) const {
    std::ifstream file(roots_.sys / "class" / "video4linux" / name / "index");
    int index = 0;
    // A missing or unreadable index gives false, which keeps the node as a candidate.
    return file >> index && index > 0;
}

}  // namespace vertavo
