#include "platform/linux/proc_camera_users.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

namespace vertavo {

namespace fs = std::filesystem;

ProcCameraUsers::ProcCameraUsers(fs::path procRoot, pid_t self)
    : procRoot_(std::move(procRoot)), self_(self) {}

bool ProcCameraUsers::mapsLineNamesNode(const std::string& line, const std::string& node) {
    // address perms offset dev inode pathname; the path is the rest of the line after the
    // fifth field (it may contain spaces).
    std::size_t pos = 0;
    for (int field = 0; field < 5; ++field) {
        while (pos < line.size() && line[pos] == ' ') {
            ++pos;
        }
        if (pos == line.size()) {
            return false;
        }
        while (pos < line.size() && line[pos] != ' ') {
            ++pos;
        }
    }
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
    return line.compare(pos, std::string::npos, node) == 0;
}

std::vector<pid_t> ProcCameraUsers::streamingProcesses(const std::string& node) const {
    std::vector<pid_t> users;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t pid = 0;
        const auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (err != std::errc() || ptr != name.data() + name.size() || pid == self_) {
            continue;
        }
        std::ifstream maps(it->path() / "maps");
        std::string line;
        while (maps && std::getline(maps, line)) {
            if (mapsLineNamesNode(line, node)) {
                users.push_back(pid);
                break;
            }
        }
    }
    std::sort(users.begin(), users.end());
    return users;
}

}  // namespace vertavo
