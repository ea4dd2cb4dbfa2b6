#include "platform/linux/proc_camera_users.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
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

// Whether the maps file holds a mapping of `node`; nothing when it cannot be opened. Read in blocks
// and searched for " <node>\n"; only the unfinished last line of a block is carried into the next,
// and a line too long to name the node is not carried at all, so a process with a huge number of
// mappings costs no more memory than a block.
std::optional<bool> mapsName(const fs::path& maps, const std::string& node) {
    const int fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;  // gone, or another user's
    }
    const std::string needle = " " + node + "\n";
    const std::size_t longest = kLongestLine + node.size();
    const auto names = [&](const std::string& text, std::size_t start, std::size_t end) {
        return ProcCameraUsers::mapsLineNamesNode(text.substr(start, end - start), node);
    };
    std::string window;       // the carried line start, then the block just read
    bool atLineStart = true;  // the window begins at the start of a line
    bool found = false;
    char block[65536];
    while (!found) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) {
            break;
        }
        window.append(block, static_cast<std::size_t>(n));
        for (std::size_t at = window.find(needle); at != std::string::npos && !found;
             at = window.find(needle, at + 1)) {
            const std::size_t newline = window.rfind('\n', at);
            if (newline == std::string::npos && !atLineStart) {
                continue;  // the rest of a line that was too long to carry
            }
            found = names(window, newline == std::string::npos ? 0 : newline + 1,
                          at + needle.size() - 1);
        }
        const std::size_t last = window.rfind('\n');
        if (last != std::string::npos) {
            window.erase(0, last + 1);
            atLineStart = true;
        }
        if (window.size() > longest) {
            window.clear();
            atLineStart = false;
        }
    }
    if (!found && atLineStart && !window.empty()) {
        found = names(window, 0, window.size());  // a last line without its newline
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
        const auto known = remembered_.find(pid);
        if (!fullRescan && known != remembered_.end() && !known->second.readable) {
            // Another user's process: one failed open, as its maps stay closed to us.
            ++mapsReads_;
            const std::optional<bool> maps = mapsName(it->path() / "maps", node);
            if (!maps) {
                known->second.seen = scan;
                continue;
            }
            remembered_.erase(known);  // readable now: remembered from the next scan on
            if (*maps) {
                users.push_back(pid);
            }
            continue;
        }
        // The size is taken before the maps, so a mapping made in between changes it.
        const std::optional<std::uint64_t> size = sharedAndReadOnlySize(it->path() / "statm");
        bool maps = false;
        if (!fullRescan && size && known != remembered_.end() && !known->second.maps &&
            known->second.size == *size) {
            known->second.seen = scan;  // unchanged since its maps were read without the node
        } else {
            ++mapsReads_;
            const std::optional<bool> read = mapsName(it->path() / "maps", node);
            maps = read.value_or(false);
            if (size) {
                remembered_[pid] = {*size, read.has_value(), maps, scan};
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
