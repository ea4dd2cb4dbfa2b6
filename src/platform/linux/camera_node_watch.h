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
// reports the same opens and closes without the opener; every open and close of a camera node
// this process makes is then announced to OwnNodeAccess beforehand, and the watch sets that
// many aside. (inotify merges an unread event with an identical one: another process's open
// right after ours, with no close between, can be lost that way; the tick's probe still finds
// the camera held.) Both watch an inode: when the node is replaced
// (a replugged camera) or vanishes, the watch is armed again on the path at the next drain.
//
// Not thread-safe: one thread (the camera queue) uses it.
class CameraNodeWatch;

// Opens and closes of camera nodes by this process, announced before the system call so a
// watch that cannot tell who opened (inotify) leaves them out. Thread-safe.
class OwnNodeAccess {
  public:
    static void willOpen(const std::filesystem::path& node);
    static void openFailed(const std::filesystem::path& node);  // it caused no event
    static void willClose(const std::filesystem::path& node);
    // Opens and closes announced and not yet set aside; takes up to the counts given.
    static std::pair<int, int> take(const std::filesystem::path& node, int opens, int closes);
    // A watch is armed on the node: what was announced before caused nothing it will read.
    static void reset(const std::filesystem::path& node);
};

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

  private:
    void arm();
    [[nodiscard]] bool nodeReplaced() const;

    std::filesystem::path node_;
    pid_t self_;
    Kind kind_ = Kind::none;
    int fd_ = -1;
    int inotifyWatch_ = -1;
    std::optional<std::pair<dev_t, ino_t>> armed_;  // the inode the mark is on
    bool rearm_ = false;
};

}  // namespace vertavo
