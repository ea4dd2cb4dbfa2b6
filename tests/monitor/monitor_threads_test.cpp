// Reports from another thread reach the monitor only through its queued hop.

#include <atomic>
#include <thread>

#include "monitor/monitor_fixture.h"

namespace vertavo::testing {
namespace {

using MonitorThreads = MonitorTest;

// Answers every call from a thread of its own, as the desktop's bus client may, and waits for
// that thread before returning (Qt's event queue hides its locking from ThreadSanitizer, so the
// join is what shows the hand-over).
class ThreadedNotifier final : public Notifier {
  public:
    void authorizationStatus(StatusHandler done) override {
        std::thread([&done, s = status] { done(s); }).join();
    }
    void requestAuthorization(GrantHandler done) override {
        std::thread([&done] { done(false); }).join();
    }
    void post(const NotificationRequest& /*request*/) override {}

    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::denied;
};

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

// The camera thread keeps reporting while the monitor goes; its hops must find no monitor and
// touch nothing (AddressSanitizer and ThreadSanitizer watch the freed monitor).
TEST_F(MonitorThreads, ReportsStillInFlightWhenTheMonitorGoesAreDropped) {
    running();
    const std::int64_t generation = camera.generation();
    auto onSample = camera.onSample;
    std::atomic<int> reported{0};
    std::atomic<bool> gone{false};
    int reportedAfterGone = 0;
    std::thread queue([&] {
        // Reports until well after the monitor is gone, so the two overlap for certain.
        while (!gone.load() || reportedAfterGone < 50) {
            onSample(PoseMeasurement{1.0, "late"}, generation);
            ++reported;
            if (gone.load()) {
                ++reportedAfterGone;
            }
        }
    });
    while (reported.load() < 50) {
        std::this_thread::yield();
    }
    monitor.reset();  // while the other thread is still reporting
    gone = true;
    queue.join();
    EXPECT_GE(reportedAfterGone, 50);

    // The hops run now and find no monitor; a new monitor over the same fakes sees none of them.
    flush();
    PostureMonitor& fresh = make();
    EXPECT_FALSE(fresh.poseVisible());
    EXPECT_NE(fresh.detectionHint(), "late");
}

TEST_F(MonitorThreads, PermissionAndNotificationAnswersFromAnotherThreadWaitForTheMainThread) {
    ThreadedNotifier threaded;
    MonitorDependencies d = dependencies();
    d.notifier = &threaded;
    access.status = CameraAuthorization::notDetermined;
    monitor = std::make_unique<PostureMonitor>(d);
    PostureMonitor& m = *monitor;
    m.start();
    std::thread user([this] { access.answer(true); });
    user.join();
    // Both answers are in; neither has touched the monitor yet.
    EXPECT_TRUE(m.permissionPending());
    EXPECT_EQ(m.notificationStatus(), "Not requested");
    flush();
    EXPECT_FALSE(m.permissionPending());
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(m.notificationStatus(), "No notification service is running");

    threaded.status = NotificationAuthorizationStatus::authorized;
    m.requestNotifications();
    flush();  // the request's answer asks for the status again, answered on another thread
    EXPECT_EQ(m.notificationStatus(), "Allowed");
    monitor.reset();
}

}  // namespace
}  // namespace vertavo::testing
