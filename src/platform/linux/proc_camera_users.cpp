#include "platform/linux/proc_camera_users.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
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

// Longest maps line that can name the node: address range, perms, offset, device, inode and
// padding come to well under this, and the path must be the node itself.
constexpr std::size_t kLongestLine = 256;

// Whether the maps file holds a mapping of `node`. Read in blocks and line by line, so even a
// process with a huge number of mappings costs no more memory than one block; lines too long to
// name the node are passed over.
bool mapsName(const fs::path& maps, const std::string& node) {
    const int fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string suffix = " " + node;
    const std::size_t longest = kLongestLine + node.size();
    std::string line;
    bool overlong = false;
    bool found = false;
    const auto endLine = [&] {
        if (!overlong && line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            ProcCameraUsers::mapsLineNamesNode(line, node)) {
            found = true;
        }
        line.clear();
        overlong = false;
    };
    char block[65536];
    while (!found) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) {
            break;
        }
        const char* at = block;
        const char* const end = block + n;
        while (at < end && !found) {
            const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
            const char* stop = newline != nullptr ? newline : end;
            if (!overlong) {
                const auto size = static_cast<std::size_t>(stop - at);
                if (line.size() + size > longest) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(at, size);
                }
            }
            if (newline == nullptr) {
                break;
            }
            endLine();
            at = newline + 1;
        }
    }
    if (!found && !line.empty()) {
        endLine();  // a last line without its newline
    }
    ::close(fd);
    return found;
}

// From /proc/PID/statm: the pages of all mappings less those of private writable data (heap,
// anonymous memory), which change all the time and can never be camera buffers. Nothing when
// it is unreadable.
std::optional<std::uint64_t> sharedAndReadOnlySize(const fs::path& statm) {
    const int fd = ::open(statm.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[160];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n <= 0) {
        return std::nullopt;
    }
    // size resident shared text lib data dt
    std::uint64_t fields[6] = {};
    const char* at = text;
    const char* const end = text + n;
    for (auto& field : fields) {
        while (at < end && *at == ' ') {
            ++at;
        }
        const auto [ptr, err] = std::from_chars(at, end, field);
        if (err != std::errc()) {
            return std::nullopt;
        }
        at = ptr;
    }
    return fields[0] - std::min(fields[0], fields[5]);
}

}  // namespace

std::vector<pid_t> ProcCameraUsers::streamingProcesses(const std::string& node) const {
    std::lock_guard lock(mutex_);
    if (node != node_) {
        remembered_.clear();
        node_ = node;
    }
    const std::uint64_t scan = ++scans_;
    const bool fullRescan = scan % kFullRescanEvery == 0;

    std::vector<pid_t> users;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t pid = 0;
        const auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (err != std::errc() || ptr != name.data() + name.size() || pid == self_) {
            continue;
        }
        const std::optional<std::uint64_t> size = sharedAndReadOnlySize(it->path() / "statm");
        const auto known = remembered_.find(pid);
        bool maps = false;
        if (!fullRescan && size && known != remembered_.end() && !known->second.maps &&
            known->second.size == *size) {
            known->second.seen = scan;  // unchanged since its maps were read without the node
        } else {
            maps = mapsName(it->path() / "maps", node);
            ++mapsReads_;
            if (size) {
                remembered_[pid] = {*size, maps, scan};
            } else if (known != remembered_.end()) {
                remembered_.erase(known);
            }
        }
        if (maps) {
            users.push_back(pid);
        }
    }
    // Forget processes that have gone, so a reused process id is read afresh.
    std::erase_if(remembered_, [scan](const auto& entry) { return entry.second.seen != scan; });
    std::sort(users.begin(), users.end());
    return users;
}

std::uint64_t ProcCameraUsers::mapsReads() const {
    std::lock_guard lock(mutex_);
    return mapsReads_;
}

}  // namespace vertavo
