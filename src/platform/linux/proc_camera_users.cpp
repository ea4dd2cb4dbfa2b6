/*
 * Finds the processes that have the camera node open by comparing the node's identity with that of
 * the file behind each of their descriptors.
 */
#include "platform/linux/proc_camera_users.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

namespace vertavo {

namespace fs = std::filesystem;

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    // Device nodes match by device number, so two paths to one camera are equal.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) {
        return a.st_rdev == b.st_rdev;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<CameraHolder> cameraHolders(const fs::path& procRoot, const fs::path& node,
                                        pid_t self) {
    std::vector<CameraHolder> holders;
    struct stat target {};
    if (::stat(node.c_str(), &target) != 0) {
        return holders;
    }
    std::error_code ec;
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t pid = 0;
        // Only a name that is a number to its last character is a process: 1234 passes, self and
        // 12a do not.
        const auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (err != std::errc() || ptr != name.data() + name.size() || pid == self) {
            continue;
        }
        // Kept apart from ec, so a process whose fd directory cannot be read is skipped without
        // ending the outer loop.
        std::error_code fdError;
        for (fs::directory_iterator fd(it->path() / "fd", fdError), last; !fdError && fd != last;
             fd.increment(fdError)) {
            struct stat st {};
            if (::stat(fd->path().c_str(), &st) == 0 && sameFile(st, target)) {
                std::string comm;
                std::getline(std::ifstream(it->path() / "comm"), comm);
                holders.push_back({pid, comm});
                // One match is enough: a process with several descriptors on the camera is listed
                // once.
                break;
            }
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const CameraHolder& a, const CameraHolder& b) { return a.pid < b.pid; });
    return holders;
}

}  // namespace vertavo
