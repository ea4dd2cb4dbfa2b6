#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <utility>

namespace vertavo {

// Notices when another process opens or closes a camera node, within microseconds, so we can
// step aside before it asks for the stream.
//
// fanotify (unprivileged since Linux 5.13, as a notification-only group reporting file ids, with
// a mark on the node's inode) names the opener: events of this process carry its pid, those of
// others carry 0 or theirs, so our own opens never count. Where fanotify is unavailable, inotify
// reports the same opens and closes without the opener; our own open and close then go through
// ownAccess, which sets aside what they caused. Both watch an inode: when the node is replaced
// (a replugged camera) or vanishes, the watch is armed again on the path at the next drain.
//
// Not thread-safe: one thread (the camera queue) uses it.
class CameraNodeWatch {
  public:
    enum class Kind { fanotify, inotify, none };
    struct Events {
        int foreignOpens = 0;
        int foreignCloses = 0;
        [[nodiscard]] bool any() const { return foreignOpens + foreignCloses > 0; }
    };

    // allowFanotify false: inotify only (tests of the fallback).
    explicit CameraNodeWatch(std::filesystem::path node, bool allowFanotify = true,
                             pid_t self = ::getpid());
    ~CameraNodeWatch();
    CameraNodeWatch(const CameraNodeWatch&) = delete;
    CameraNodeWatch& operator=(const CameraNodeWatch&) = delete;

    [[nodiscard]] Kind kind() const { return kind_; }
    // Readable while events wait; -1 when nothing could watch the node.
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::filesystem::path& node() const { return node_; }

    // Reads what waits (never blocks) and re-arms on a replaced node.
    Events drain();

    // Runs `access` (our own open or close of the node); with inotify, what waited before is
    // returned by the next drain and what `access` caused is dropped.
    template <typename F>
    auto ownAccess(F&& access) {
        if (kind_ != Kind::inotify) {
            return std::forward<F>(access)();
        }
        pending_ = add(pending_, drain());
        auto result = std::forward<F>(access)();
        drain();
        return result;
    }

  private:
    static Events add(Events a, Events b) {
        return {a.foreignOpens + b.foreignOpens, a.foreignCloses + b.foreignCloses};
    }
    void arm();
    [[nodiscard]] bool nodeReplaced() const;

    std::filesystem::path node_;
    pid_t self_;
    Kind kind_ = Kind::none;
    int fd_ = -1;
    int inotifyWatch_ = -1;
    std::optional<std::pair<dev_t, ino_t>> armed_;  // the inode the mark is on
    bool rearm_ = false;
    Events pending_;
};

}  // namespace vertavo
