/*
 * Counts opens and closes of one camera node made by other processes. The constructor picks
 * fanotify or, failing that, inotify; drain() then reads the queued events, removes this process's
 * own, and arms the watch again when the node's inode has changed. With inotify the own events are
 * known only from OwnNodeAccess, a process-wide table behind a mutex, so code that opens or closes
 * the node must announce it there first.
 */
#include "platform/linux/camera_node_watch.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace vertavo {

namespace {

// Opens and closes are what gets counted; attribute changes and deletion are watched only because
// they hint that the node may have been replaced. Both masks must ask for the same things.
constexpr std::uint64_t kFanotifyMask = FAN_OPEN | FAN_CLOSE | FAN_ATTRIB | FAN_DELETE_SELF;
constexpr std::uint32_t kInotifyMask = IN_OPEN | IN_CLOSE | IN_ATTRIB | IN_DELETE_SELF;

// Device and inode together identify the file behind the path, so a node recreated under the same
// name can be told apart. Empty when stat fails.
std::optional<std::pair<dev_t, ino_t>> identity(const std::filesystem::path& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return std::pair{st.st_dev, st.st_ino};
}

std::mutex& ownMutex() {
    static std::mutex mutex;
    return mutex;
}
// Announced opens are first, announced closes second. Callers must hold ownMutex() for as long as
// they use the map or an entry in it.
std::map<std::filesystem::path, std::pair<int, int>>& ownCounts() {
    static std::map<std::filesystem::path, std::pair<int, int>> counts;
    return counts;
}

}  // namespace

void OwnNodeAccess::willOpen(const std::filesystem::path& node) {
    std::lock_guard lock(ownMutex());
    ++ownCounts()[node].first;
}

void OwnNodeAccess::openFailed(const std::filesystem::path& node) {
    std::lock_guard lock(ownMutex());
    // Clamped at zero because a reset() between willOpen() and this call may already have dropped
    // the announcement.
    auto& count = ownCounts()[node].first;
    count = std::max(0, count - 1);
}

void OwnNodeAccess::willClose(const std::filesystem::path& node) {
    std::lock_guard lock(ownMutex());
    ++ownCounts()[node].second;
}

std::pair<int, int> OwnNodeAccess::take(const std::filesystem::path& node, int opens, int closes) {
    std::lock_guard lock(ownMutex());
    const auto it = ownCounts().find(node);
    if (it == ownCounts().end()) {
        return {0, 0};
    }
    // Takes no more than was announced and leaves the rest for a later drain. With 3 opens read
    // and 2 announced it takes 2, so 1 open counts as foreign.
    const int o = std::min(opens, it->second.first);
    const int c = std::min(closes, it->second.second);
    it->second.first -= o;
    it->second.second -= c;
    return {o, c};
}

void OwnNodeAccess::reset(const std::filesystem::path& node) {
    std::lock_guard lock(ownMutex());
    ownCounts().erase(node);
}

CameraNodeWatch::CameraNodeWatch(std::filesystem::path node, bool allowFanotify, pid_t self)
    : node_(std::move(node)), self_(self) {
    OwnNodeAccess::reset(node_);
    if (allowFanotify) {
        // Reporting file ids is what lets an unprivileged group exist and what attribute and
        // deletion events require.
        fd_ = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_FID | FAN_CLOEXEC | FAN_NONBLOCK,
                              O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) {
            kind_ = Kind::fanotify;
            // ENOENT only means the node is absent now, so the fanotify group is kept and marked
            // later by arm(). Other errors give up on fanotify and fall through to inotify.
            if (::fanotify_mark(fd_, FAN_MARK_ADD, kFanotifyMask, AT_FDCWD, node_.c_str()) != 0 &&
                errno != ENOENT) {
                ::close(fd_);  // marks refused (an old kernel, a restricted system)
                fd_ = -1;
                kind_ = Kind::none;
            }
        }
    }
    if (fd_ < 0) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) {
            kind_ = Kind::inotify;
        }
    }
    if (kind_ == Kind::inotify) {
        inotifyWatch_ = ::inotify_add_watch(fd_, node_.c_str(), kInotifyMask);
    }
    armed_ = identity(node_);
    // With no node there is no identity to compare, so the next drain is told to arm.
    rearm_ = !armed_;
}

CameraNodeWatch::~CameraNodeWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// A vanished node also counts as replaced, since an empty identity differs from a stored one.
bool CameraNodeWatch::nodeReplaced() const {
    return identity(node_) != armed_;
}

void CameraNodeWatch::arm() {
    const auto now = identity(node_);
    if (!now) {
        return;  // gone for now: tried again at the next drain
    }
    OwnNodeAccess::reset(node_);
    if (kind_ == Kind::fanotify) {
        ::fanotify_mark(fd_, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
        // Returning early leaves armed_ and rearm_ as they were, so the condition that led here
        // still holds and the next drain tries again.
        if (::fanotify_mark(fd_, FAN_MARK_ADD, kFanotifyMask, AT_FDCWD, node_.c_str()) != 0) {
            return;
        }
    } else if (kind_ == Kind::inotify) {
        if (inotifyWatch_ >= 0) {
            ::inotify_rm_watch(fd_, inotifyWatch_);
        }
        inotifyWatch_ = ::inotify_add_watch(fd_, node_.c_str(), kInotifyMask);
        if (inotifyWatch_ < 0) {
            return;
        }
    } else {
        return;
    }
    armed_ = now;
    rearm_ = false;
}

CameraNodeWatch::Events CameraNodeWatch::drain() {
    Events events;
    if (fd_ < 0) {
        return events;
    }
    // Events are copied out with memcpy into local structs, so their position in the buffer does
    // not matter.
    alignas(8) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n <= 0) {
            break;  // EAGAIN: all read
        }
        std::size_t offset = 0;
        const auto length = static_cast<std::size_t>(n);
        if (kind_ == Kind::fanotify) {
            while (offset + sizeof(fanotify_event_metadata) <= length) {
                fanotify_event_metadata meta{};
                std::memcpy(&meta, buffer.data() + offset, sizeof meta);
                // A length shorter than the header or running past the data ends this buffer; a
                // zero length would otherwise loop forever.
                if (meta.event_len < sizeof meta || offset + meta.event_len > length) {
                    break;
                }
                offset += meta.event_len;
                // Checked before the pid, because a change made by this process can also call for
                // a new mark.
                if ((meta.mask & (FAN_ATTRIB | FAN_DELETE_SELF)) != 0) {
                    rearm_ = true;
                }
                if (meta.pid == self_) {
                    continue;
                }
                // One event can carry both bits, as the kernel merges events, so each bit is
                // tested by itself.
                events.foreignOpens += (meta.mask & FAN_OPEN) != 0 ? 1 : 0;
                events.foreignCloses += (meta.mask & FAN_CLOSE) != 0 ? 1 : 0;
            }
        } else {
            while (offset + sizeof(inotify_event) <= length) {
                inotify_event event{};
                std::memcpy(&event, buffer.data() + offset, sizeof event);
                // The record is followed by len bytes of name, which must be skipped to reach the
                // next one.
                offset += sizeof event + event.len;
                if ((event.mask & (IN_ATTRIB | IN_DELETE_SELF | IN_IGNORED)) != 0) {
                    rearm_ = true;
                }
                events.foreignOpens += (event.mask & IN_OPEN) != 0 ? 1 : 0;
                events.foreignCloses += (event.mask & IN_CLOSE) != 0 ? 1 : 0;
            }
        }
    }
    // Fanotify events were already sorted by pid, so only inotify needs the announced counts.
    if (kind_ == Kind::inotify) {
        const auto [opens, closes] =
            OwnNodeAccess::take(node_, events.foreignOpens, events.foreignCloses);
        events.foreignOpens -= opens;
        events.foreignCloses -= closes;
    }
    // Must follow take(): arm() resets the announced counts that the events just read are matched
    // against. The stat comparison also catches a replacement that no event reported.
    if (rearm_ || nodeReplaced()) {
        arm();
    }
    return events;
}

}  // namespace vertavo
