#include "platform/linux/proc_camera_users.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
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

namespace {

// Whether the maps file holds a mapping of `node`. Read in large blocks and searched for
// " <node>\n" first, because the monitor asks every second over every process; each candidate
// line is then checked field by field.
bool mapsName(const fs::path& maps, const std::string& node) {
    const int fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string needle = " " + node + "\n";
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) {
            break;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
        const std::size_t begin = text.rfind('\n', at);
        const std::size_t start = begin == std::string::npos ? 0 : begin + 1;
        const std::size_t end = at + needle.size() - 1;
        if (ProcCameraUsers::mapsLineNamesNode(text.substr(start, end - start), node)) {
            return true;
        }
    }
    return false;
}

}  // namespace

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
        if (mapsName(it->path() / "maps", node)) {
            users.push_back(pid);
        }
    }
    std::sort(users.begin(), users.end());
    return users;
}

}  // namespace vertavo
