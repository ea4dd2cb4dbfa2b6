// The serial camera queue on its own: order of tasks and descriptor callbacks, posting after
// shutdown, and waiting from the queue's own thread.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/camera_queue.h"

namespace vertavo {
namespace {

// An eventfd that tests make readable at will.
class Signal {
  public:
    Signal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Signal() { ::close(fd_); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    [[nodiscard]] int fd() const { return fd_; }
    void raise() const {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    void drain() const {
        std::uint64_t value = 0;
        (void)!::read(fd_, &value, sizeof value);
    }

  private:
    int fd_;
};

TEST(CameraQueueTest, RunsTasksInOrderOnItsOwnThread) {
    CameraQueue queue;
    std::vector<int> order;  // touched only on the queue
    std::atomic<bool> allOnQueue{true};
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i) {
        queue.post([&, i] {
            order.push_back(i);
            if (!queue.isCurrent() || std::this_thread::get_id() == caller) {
                allOnQueue = false;
            }
        });
    }
    queue.waitUntilIdle();
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(allOnQueue);
    ASSERT_EQ(order.size(), 100U);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

// A stop request must never starve behind a camera that always has a frame ready.
TEST(CameraQueueTest, TasksRunBeforePendingDescriptorCallbacks) {
    CameraQueue queue;
    Signal frames;
    std::mutex mutex;
    std::vector<char> events;
    auto record = [&](char c) {
        const std::lock_guard lock(mutex);
        events.push_back(c);
    };
    std::atomic<int> readable{0};
    queue.post([&] {
        // Always readable: never drained, so the callback would run forever if tasks waited.
        queue.watchRead(frames.fd(), [&] {
            if (readable++ == 0) {
                record('f');
            }
        });
        frames.raise();
    });
    // Let the descriptor fire at least once, then a task must still get through.
    while (readable.load() == 0) {
        std::this_thread::yield();
    }
    queue.post([&] { record('t'); });
    queue.waitUntilIdle();
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(events, (std::vector<char>{'f', 't'}));
    }
    queue.post([&] { queue.unwatch(1); });
    queue.waitUntilIdle();
}

// What an urgent watch signals (another application wants the camera) goes ahead of tasks
// already queued and of the next frame.
TEST(CameraQueueTest, AnUrgentWatchRunsBeforeQueuedTasksAndTheNextFrame) {
    CameraQueue queue;
    Signal urgent;
    Signal frames;
    std::vector<char> events;  // touched only on the queue
    int frameCalls = 0;
    queue.post([&] {
        queue.watchUrgent(urgent.fd(), [&] {
            urgent.drain();
            events.push_back('u');
        });
        urgent.raise();
        queue.post([&] { events.push_back('t'); });
    });
    queue.waitUntilIdle();
    queue.post([&] {
        queue.watchRead(frames.fd(), [&] {
            events.push_back('f');
            if (++frameCalls == 1) {
                urgent.raise();
            } else {
                frames.drain();
            }
        });
        frames.raise();
    });
    queue.waitUntilIdle();
    while ([&] {
        std::atomic<int> n{0};
        queue.post([&] { n = frameCalls; });
        queue.waitUntilIdle();
        return n.load() < 2;
    }()) {
    }
    queue.post([&] {
        EXPECT_EQ(events, (std::vector<char>{'u', 't', 'f', 'u', 'f'}));
        queue.unwatch(1);
        queue.unwatch(2);
    });
    queue.waitUntilIdle();
}

TEST(CameraQueueTest, AWatchCanEndItselfAndOthersStillFire) {
    CameraQueue queue;
    Signal first;
    Signal second;
    std::atomic<int> firstCalls{0};
    std::atomic<int> secondCalls{0};
    CameraQueue::WatchId firstId = 0;  // touched only on the queue
    queue.post([&] {
        firstId = queue.watchRead(first.fd(), [&] {
            ++firstCalls;
            queue.unwatch(firstId);  // from inside its own callback
        });
        queue.watchRead(second.fd(), [&] {
            second.drain();
            ++secondCalls;
        });
        first.raise();  // stays readable: only the unwatch stops the calls
    });
    // The second watch still fires after the first has ended itself.
    for (int round = 1; round <= 3; ++round) {
        second.raise();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (secondCalls.load() < round && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_EQ(secondCalls.load(), round);
    }
    queue.waitUntilIdle();
    EXPECT_EQ(firstCalls.load(), 1);
    queue.shutdown();
}

TEST(CameraQueueTest, ShutdownRunsWhatWasPostedAndDropsLaterPosts) {
    CameraQueue queue;
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) {
        queue.post([&] { ++ran; });
    }
    queue.shutdown();
    EXPECT_EQ(ran.load(), 10);
    queue.post([&] { ++ran; });
    queue.waitUntilIdle();  // returns at once: nothing will ever run
    queue.shutdown();       // a second shutdown is harmless
    EXPECT_EQ(ran.load(), 10);
}

TEST(CameraQueueTest, TimedTasksRunInDueOrderAndNeverEarly) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    CameraQueue queue;
    struct Run {
        int id;
        Clock::duration after;
    };
    std::vector<Run> runs;  // touched only on the queue
    std::promise<void> last;
    const Clock::time_point start = Clock::now();
    const std::vector<std::pair<int, Clock::duration>> timed{
        {60, 60ms}, {20, 20ms}, {40, 40ms}, {21, 20ms}, {0, -5ms}};
    for (const auto& [id, delay] : timed) {
        queue.postAfter(delay, [&, id = id] {
            runs.push_back({id, Clock::now() - start});
            if (id == 60) {
                last.set_value();
            }
        });
    }
    queue.post([&] { runs.push_back({-1, Clock::now() - start}); });
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    queue.waitUntilIdle();

    std::vector<int> timedOrder;
    std::vector<int> order;
    for (const Run& r : runs) {
        order.push_back(r.id);
        if (r.id >= 0) {
            timedOrder.push_back(r.id);
        }
    }
    EXPECT_EQ(timedOrder, (std::vector<int>{0, 20, 21, 40, 60}));
    // A plain post does not wait behind the timed tasks that are not due yet.
    const auto plain = std::find(order.begin(), order.end(), -1);
    EXPECT_LT(plain - order.begin(), std::find(order.begin(), order.end(), 20) - order.begin());
    for (const Run& r : runs) {
        const auto it = std::find_if(timed.begin(), timed.end(),
                                     [&](const auto& t) { return t.first == r.id; });
        if (it != timed.end()) {
            EXPECT_GE(r.after, it->second) << "task " << r.id << " ran early";
        }
    }
}

TEST(CameraQueueTest, ShutdownDropsTimedTasksNotYetDueWithWhatTheyHold) {
    using namespace std::chrono_literals;
    CameraQueue queue;
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    std::atomic<bool> ran{false};
    queue.postAfter(1h, [&ran, held = std::move(held)] { ran = true; });
    queue.shutdown();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
    queue.postAfter(0ms, [&ran] { ran = true; });  // after shutdown: dropped
    queue.waitUntilIdle();
    EXPECT_FALSE(ran);
}

TEST(CameraQueueTest, WaitingFromTheQueueItselfReturnsAtOnce) {
    CameraQueue queue;
    std::atomic<bool> waited{false};
    queue.post([&] {
        queue.post([] {});
        queue.waitUntilIdle();  // would deadlock if it waited for itself
        waited = true;
    });
    queue.waitUntilIdle();
    EXPECT_TRUE(waited);
}

}  // namespace
}  // namespace vertavo
