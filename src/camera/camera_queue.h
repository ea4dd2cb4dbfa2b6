#pragma once

#include <poll.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vertavo {

// The one serial camera queue: a std::thread that runs posted tasks in order and, between
// tasks, waits on file descriptors registered with watchRead (how a capture session streams
// from a camera node on this same thread). Tasks run before pending descriptor callbacks, so a
// stop request is never starved by frames. A plain std::thread with std::mutex keeps every
// hand-off visible to ThreadSanitizer.
// Its eventfd and poll() are the queue's own wake-up mechanism, not an adapter's platform code.
class CameraQueue {
  public:
    using Task = std::function<void()>;
    using WatchId = std::uint64_t;

    explicit CameraQueue(std::string name = "vertavo.camera");
    ~CameraQueue();  // shutdown()
    CameraQueue(const CameraQueue&) = delete;
    CameraQueue& operator=(const CameraQueue&) = delete;

    // Runs `task` on the queue after everything posted before it. Ignored after shutdown().
    void post(Task task);

    // Runs `task` on the queue once `delay` has passed, as if posted then; tasks due at the same
    // time run in the order given. What is still waiting at shutdown() is dropped.
    void postAfter(std::chrono::steady_clock::duration delay, Task task);

    // Blocks until every task posted before this call has run. On the queue itself it returns
    // at once.
    void waitUntilIdle();

    // Runs the tasks already posted, then ends the thread; later posts are dropped.
    void shutdown();

    // True on the queue's own thread.
    [[nodiscard]] bool isCurrent() const;

    // Queue thread only: calls `onReadable` on the queue while `fd` is readable (or in error).
    WatchId watchRead(int fd, Task onReadable);
    // Like watchRead, but checked before every task and every other callback, so what it
    // signals is handled within one task's time of arriving.
    WatchId watchUrgent(int fd, Task onReadable);
    // Queue thread only; safe from inside the watch's own callback.
    void unwatch(WatchId id);

  private:
    struct Watch {
        WatchId id;
        int fd;
        Task onReadable;
        bool urgent = false;
    };

    void run();
    void wake();
    // Moves the timed tasks that are due to the back of `tasks_` and returns the poll timeout
    // in milliseconds until the next one (-1: none waits). Called with `mutex_` held.
    int takeDueTimedTasks();
    void runUrgent();
    // Calls back the watch `id` if it still exists (a callback may have ended it).
    void fire(WatchId id);

    std::string name_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    std::multimap<std::chrono::steady_clock::time_point, Task> timed_;
    bool stopping_ = false;
    std::thread::id threadId_;  // set once in the constructor, before anything is posted
    std::thread thread_;
    // Touched only on the queue thread.
    std::vector<Watch> watches_;
    WatchId nextWatch_ = 1;
    std::vector<pollfd> urgentFds_;
    std::vector<WatchId> urgentIds_;
};

}  // namespace vertavo
