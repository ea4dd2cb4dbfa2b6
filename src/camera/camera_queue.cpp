#include "camera/camera_queue.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <future>
#include <utility>

namespace vertavo {

CameraQueue::CameraQueue(std::string name)
    : name_(std::move(name)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
    std::lock_guard lock(mutex_);
    threadId_ = thread_.get_id();
}

CameraQueue::~CameraQueue() {
    shutdown();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void CameraQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        tasks_.push_back(std::move(task));
    }
    wake();
}

void CameraQueue::postAfter(std::chrono::steady_clock::duration delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        timed_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    wake();  // the poll's timeout may have to shorten
}

int CameraQueue::takeDueTimedTasks() {
    const auto now = std::chrono::steady_clock::now();
    auto it = timed_.begin();
    for (; it != timed_.end() && it->first <= now; ++it) {
        tasks_.push_back(std::move(it->second));
    }
    timed_.erase(timed_.begin(), it);
    if (timed_.empty()) {
        return -1;
    }
    // Rounded up, so the wake-up never comes before the task is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timed_.begin()->first - now);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60'000));
}

void CameraQueue::waitUntilIdle() {
    if (isCurrent()) {
        return;  // the queue cannot wait for itself; everything before this task has run
    }
    std::promise<void> done;
    auto future = done.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        tasks_.emplace_back([&done] { done.set_value(); });
    }
    wake();
    future.wait();
}

void CameraQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool CameraQueue::isCurrent() const {
    return std::this_thread::get_id() == threadId_;
}

CameraQueue::WatchId CameraQueue::watchRead(int fd, Task onReadable) {
    const WatchId id = nextWatch_++;
    watches_.push_back({id, fd, std::move(onReadable)});
    return id;
}

CameraQueue::WatchId CameraQueue::watchUrgent(int fd, Task onReadable) {
    const WatchId id = nextWatch_++;
    watches_.push_back({id, fd, std::move(onReadable), true});
    return id;
}

void CameraQueue::fire(WatchId id) {
    auto it =
        std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.id == id; });
    if (it != watches_.end()) {
        Task callback = it->onReadable;
        callback();
    }
}

// One poll that does not wait, on the urgent descriptors only.
void CameraQueue::runUrgent() {
    urgentFds_.clear();
    urgentIds_.clear();
    for (const Watch& w : watches_) {
        if (w.urgent) {
            urgentFds_.push_back(pollfd{w.fd, POLLIN, 0});
            urgentIds_.push_back(w.id);
        }
    }
    if (urgentFds_.empty() || ::poll(urgentFds_.data(), urgentFds_.size(), 0) <= 0) {
        return;
    }
    const std::vector<pollfd> fds = urgentFds_;
    const std::vector<WatchId> ids = urgentIds_;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents != 0) {
            fire(ids[i]);
        }
    }
}

void CameraQueue::unwatch(WatchId id) {
    std::erase_if(watches_, [id](const Watch& w) { return w.id == id; });
}

void CameraQueue::wake() {
    const std::uint64_t one = 1;
    // A full counter still wakes the queue; nothing to do on failure.
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void CameraQueue::run() {
    // Linux limits thread names to 15 characters.
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    for (;;) {
        runUrgent();
        Task task;
        int timeout = -1;
        {
            std::unique_lock lock(mutex_);
            timeout = stopping_ ? -1 : takeDueTimedTasks();
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
            } else if (stopping_) {
                timed_.clear();  // their captures go on this thread, like the tasks'
                break;
            }
        }
        if (task) {
            task();
            continue;
        }

        fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
        ids.assign(1, 0);
        for (const Watch& w : watches_) {
            fds.push_back(pollfd{w.fd, POLLIN, 0});
            ids.push_back(w.id);
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            continue;  // EINTR
        }
        if (fds[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
        }
        // Urgent ones were handled at the top of the loop; the others run after a fresh check
        // of the urgent ones, so a frame never goes ahead of what they signal.
        bool urgentReady = false;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            const auto it = std::find_if(watches_.begin(), watches_.end(),
                                         [&](const Watch& w) { return w.id == ids[i]; });
            urgentReady =
                urgentReady || (fds[i].revents != 0 && it != watches_.end() && it->urgent);
        }
        if (urgentReady) {
            continue;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            // A callback may unwatch itself or others; look the watch up again each time.
            runUrgent();
            fire(ids[i]);
        }
    }
}

}  // namespace vertavo
