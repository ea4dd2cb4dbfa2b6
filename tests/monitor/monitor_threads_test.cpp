// Reports from another thread reach the monitor only through its queued hop.

#include <atomic>
#include <thread>

#include "monitor/monitor_fixture.h"

namespace vertavo::testing {
namespace {

using MonitorThreads = MonitorTest;

TEST_F(MonitorThreads, ReportsFromAnotherThreadAreHandledOnTheMainThread) {
    PostureMonitor& m = running();
    const std::int64_t generation = camera.generation();
    auto onSample = camera.onSample;
    auto onStatus = camera.onStatus;
    std::thread queue([&] {
        onStatus(std::nullopt, "cam-1", generation);
        for (int i = 0; i < 50; ++i) {
            onSample(PoseMeasurement{1.0, "from the queue"}, generation);
        }
    });
    queue.join();
    EXPECT_FALSE(m.poseVisible());  // nothing ran on the camera thread
    flush();
    EXPECT_TRUE(m.poseVisible());
    EXPECT_EQ(m.detectionHint(), "from the queue");
    EXPECT_EQ(m.state(), DetectionState::good);
}

TEST_F(MonitorThreads, ReportsStillInFlightWhenTheMonitorGoesAreDropped) {
    running();
    const std::int64_t generation = camera.generation();
    auto onSample = camera.onSample;
    std::atomic<bool> go{false};
    std::thread queue([&] {
        while (!go.load()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 200; ++i) {
            onSample(PoseMeasurement{1.0, "late"}, generation);
        }
    });
    go = true;
    monitor.reset();  // while the other thread is still reporting
    queue.join();
    flush();  // the hops find no monitor
    SUCCEED();
}

}  // namespace
}  // namespace vertavo::testing
