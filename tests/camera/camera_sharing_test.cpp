// Sharing the camera with other applications: the node watch against real kernel events from a
// child process, the yield of a streaming session, and the "in use" state on an injected clock.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "camera/camera_pipeline.h"
#include "camera/fake_v4l2_driver.h"
#include "platform/linux/camera_node_watch.h"
#include "platform/linux/v4l2_camera_sharing.h"
#include "platform/linux/v4l2_capture_session.h"
#include "platform/linux/v4l2_device_provider.h"
#include "platform/linux/v4l2_node_info.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;
using Kind = CameraNodeWatch::Kind;
using Driver = testing::FakeV4l2Driver;

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vertavo-share-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const fs::path& path() const { return root_; }

  private:
    fs::path root_;
};

// Runs `work` in a child process and waits for it; true when it exited with 0.
bool inChild(const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void openAndClose(const fs::path& node) {
    ASSERT_TRUE(inChild([&] {
        const int fd = ::open(node.c_str(), O_RDONLY);
        return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
    }));
}

// Everything the watch reports within a second (waiting for the first event, then taking what
// follows it).
CameraNodeWatch::Events waitForEvents(CameraNodeWatch& watch, int wanted) {
    CameraNodeWatch::Events events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (events.foreignOpens + events.foreignCloses < wanted &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{watch.fd(), POLLIN, 0};
        ::poll(&p, 1, 100);
        const auto more = watch.drain();
        events.foreignOpens += more.foreignOpens;
        events.foreignCloses += more.foreignCloses;
    }
    return events;
}

// The node stand-ins: a regular file, and a character node (a copy of the null device) where
// this user may make one.
std::vector<fs::path> standIns(const TempDir& dir) {
    std::vector<fs::path> nodes{dir.path() / "file"};
    std::ofstream(nodes[0]) << "node";
    const fs::path chr = dir.path() / "chr";
    if (::mknod(chr.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        nodes.push_back(chr);
    } else {
        std::cerr << "[ note ] mknod not permitted: character node cases skipped\n";
    }
    return nodes;
}

const char* name(Kind kind) {
    return kind == Kind::fanotify ? "fanotify" : "inotify";
}

TEST(CameraNodeWatchTest, SeesOtherProcessesOpensAndClosesButNotOursNorLookups) {
    TempDir dir;
    for (const fs::path& node : standIns(dir)) {
        for (const bool allowFanotify : {true, false}) {
            CameraNodeWatch watch(node, allowFanotify);
            ASSERT_GE(watch.fd(), 0);
            const std::string what = node.filename().string() + " " + name(watch.kind());
            if (allowFanotify && watch.kind() != Kind::fanotify) {
                std::cerr << "[ note ] fanotify unavailable here\n";
                continue;
            }
            // Our own open and close as the session makes them, and a probe's.
            OwnNodeAccess::willOpen(node);
            const int own = ::open(node.c_str(), O_RDONLY);
            ASSERT_GE(own, 0);
            OwnNodeAccess::willClose(node);
            ::close(own);
            EXPECT_TRUE(probeV4l2Node(node).opened);
            // A child that looks the node up, opens it by path only, then opens it for real.
            ASSERT_TRUE(inChild([&] {
                struct stat st {};
                const int pathOnly = ::open(node.c_str(), O_PATH);
                const bool looked =
                    ::stat(node.c_str(), &st) == 0 && pathOnly >= 0 && ::close(pathOnly) == 0;
                const int fd = ::open(node.c_str(), O_RDONLY);
                return looked && fd >= 0 && ::close(fd) == 0 ? 0 : 1;
            }));
            const auto events = waitForEvents(watch, 2);
            EXPECT_EQ(events.foreignOpens, 1) << what;
            EXPECT_EQ(events.foreignCloses, 1) << what;
        }
    }
}

TEST(CameraNodeWatchTest, ARecreatedNodeIsWatchedAgain) {
    TempDir dir;
    const fs::path node = dir.path() / "video0";
    for (const bool allowFanotify : {true, false}) {
        std::ofstream(node) << "node";
        CameraNodeWatch watch(node, allowFanotify);
        fs::remove(node);  // unplugged
        watch.drain();
        std::ofstream(dir.path() / "video0.new") << "node";  // replugged: another inode
        fs::rename(dir.path() / "video0.new", node);
        watch.drain();
        openAndClose(node);
        EXPECT_EQ(waitForEvents(watch, 2).foreignOpens, 1) << name(watch.kind());
        fs::remove(node);
    }
}

// The watch works for an ordinary user: the group and its mark need no privilege.
TEST(CameraNodeWatchTest, FanotifyNeedsNoPrivilege) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs as root to drop to an ordinary user; this run is one already";
    }
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path node = dir.path() / "video0";
    std::ofstream(node) << "node";
    fs::permissions(node, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(inChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            return 2;
        }
        CameraNodeWatch watch(node);
        if (watch.kind() != Kind::fanotify) {
            return 3;
        }
        const int fd = ::open(node.c_str(), O_RDONLY);  // our own: not reported
        ::close(fd);
        if (!inChild([&] { return ::open(node.c_str(), O_RDONLY) >= 0 ? 0 : 1; })) {
            return 4;
        }
        pollfd p{watch.fd(), POLLIN, 0};
        ::poll(&p, 1, 1000);
        const auto events = watch.drain();
        return events.foreignOpens == 1 ? 0 : 5;
    }));
}

class SteppedClock final : public Clock {
  public:
    [[nodiscard]] WallTime now() const override { return uptime_; }
    [[nodiscard]] double uptime() const override { return uptime_; }
    void set(double t) { uptime_ = t; }

  private:
    std::atomic<double> uptime_{0.0};
};

// A streaming session over the fake driver, watching a stand-in node file for real.
class SharingTest : public ::testing::TestWithParam<std::tuple<bool, Driver::Ownership>> {
  protected:
    SharingTest() {
        node = dir.path() / "video0";
        std::ofstream(node) << "node";
        driver->ownership = std::get<1>(GetParam());
        sharing = std::make_shared<V4l2CameraSharing>(driver, clock, std::get<0>(GetParam()));
        auto info = V4l2NodeInfo{
            true, 0, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, "uvcvideo", "HD Webcam", "usb-1"};
        provider = std::make_shared<V4l2DeviceProvider>(
            V4l2Roots{dir.path(), dir.path() / "proc", dir.path() / "sys", ::getpid()},
            [info](const fs::path&) { return info; }, sharing);
        session = std::make_shared<V4l2CaptureSession>(driver, sharing);
        pipeline = std::make_unique<CameraPipeline>(provider, session, nullptr, clock);
        pipeline->setOnStatus([this](const std::optional<std::string>& e,
                                     const std::optional<std::string>&, std::int64_t) {
            std::lock_guard lock(mutex);
            statuses.push_back(e.value_or("ok"));
        });
    }
    ~SharingTest() override { pipeline.reset(); }

    std::vector<std::string> seen() {
        pipeline->waitUntilIdle();
        std::lock_guard lock(mutex);
        return statuses;
    }
    bool inUse() { return provider->defaultVideoDevice()->isInUseByAnotherApplication(); }
    // Polls `done` for up to five seconds.
    static bool eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    TempDir dir;
    fs::path node;
    std::shared_ptr<Driver> driver = std::make_shared<Driver>();
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    std::shared_ptr<V4l2CameraSharing> sharing;
    std::shared_ptr<V4l2DeviceProvider> provider;
    std::shared_ptr<V4l2CaptureSession> session;
    std::unique_ptr<CameraPipeline> pipeline;
    std::mutex mutex;
    std::vector<std::string> statuses;
};

// A real second process opens the node while we stream: we give the camera up before it asks,
// keeping our handle, and its start succeeds. The time from its open() to our REQBUFS 0 is
// printed (a measurement, not a limit).
TEST_P(SharingTest, AForeignOpenWhileStreamingYieldsAtOnce) {
    pipeline->start(1, 0.5);
    ASSERT_EQ(seen(), (std::vector<std::string>{"ok"}));
    EXPECT_FALSE(inUse());  // our own open and stream are not another application's
    const int releases = driver->counts().releases;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_TRUE(inChild([&] {
        const auto before = std::chrono::steady_clock::now();
        const int fd = ::open(node.c_str(), O_RDONLY);
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count();
        return fd >= 0 && ::write(pipeFds[1], &ns, sizeof ns) == sizeof ns ? 0 : 1;
    }));
    std::int64_t openedNs = 0;
    ASSERT_EQ(::read(pipeFds[0], &openedNs, sizeof openedNs),
              static_cast<ssize_t>(sizeof openedNs));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ASSERT_TRUE(eventually([&] { return driver->counts().releases > releases; }));
    const auto latency =
        driver->releasedAt().time_since_epoch() - std::chrono::nanoseconds(openedNs);
    std::cout << "[ measure ] foreign open to REQBUFS 0: "
              << std::chrono::duration<double, std::micro>(latency).count() << " us ("
              << (std::get<0>(GetParam()) ? "fanotify" : "inotify") << ")\n";
    pipeline->waitUntilIdle();
    EXPECT_FALSE(session->isStreaming());
    EXPECT_EQ(driver->counts().closes, 0);  // the handle is kept for the probe
    const int other = driver->openForeign();
    EXPECT_EQ(driver->startForeign(other), 0);
    EXPECT_TRUE(inUse());
    EXPECT_EQ(seen(), (std::vector<std::string>{"ok"}));  // no error for the monitor
}

// The in-use state the tick reads, on the injected clock.
TEST_P(SharingTest, InUseFollowsTheOtherApplicationAndSettlesForTenSeconds) {
    std::atomic<int> announced{0};  // who holds the camera is looked up once a period
    sharing->setOnInUse([&](const fs::path&) { ++announced; });
    pipeline->start(1, 0.5);
    ASSERT_EQ(seen(), (std::vector<std::string>{"ok"}));
    pipeline->stop(2);
    pipeline->waitUntilIdle();
    EXPECT_FALSE(inUse());

    // A page that only lists cameras: one open and close, one pause of ten seconds.
    clock->set(100.0);
    openAndClose(node);
    pipeline->waitUntilIdle();  // the watch is read before any task: its events are handled
    EXPECT_TRUE(inUse());
    clock->set(109.9);
    EXPECT_TRUE(inUse());
    clock->set(110.1);
    EXPECT_FALSE(inUse());

    // Probes every 2 s keep us paused throughout, with no gap to restart in.
    for (double t = 200.0; t <= 210.0; t += 2.0) {
        clock->set(t);
        openAndClose(node);
        pipeline->waitUntilIdle();
        EXPECT_TRUE(inUse()) << t;
        clock->set(t + 1.9);
        EXPECT_TRUE(inUse()) << t;
    }
    clock->set(220.1);
    EXPECT_FALSE(inUse());

    // A 60 s call: held throughout (the probe), free ten seconds after it ends.
    clock->set(300.0);
    const int other = driver->openForeign();
    ASSERT_EQ(driver->startForeign(other), 0);
    for (double t = 300.0; t <= 360.0; t += 1.0) {
        clock->set(t);
        EXPECT_TRUE(inUse()) << t;
    }
    driver->close(other);
    clock->set(369.0);
    EXPECT_TRUE(inUse());
    clock->set(371.0);
    EXPECT_FALSE(inUse());

    // Resuming while the camera is taken again: no error, in use, and no stream. (A start that
    // failed otherwise would have reported that it could not start.)
    const int again = driver->openForeign();
    ASSERT_EQ(driver->startForeign(again), 0);
    pipeline->start(3, 0.5);
    EXPECT_EQ(seen(), (std::vector<std::string>{"ok"}));
    EXPECT_FALSE(session->isStreaming());
    EXPECT_TRUE(inUse());
    driver->close(again);
    clock->set(400.0);
    EXPECT_FALSE(inUse());
    pipeline->start(4, 0.5);
    EXPECT_EQ(seen(), (std::vector<std::string>{"ok", "ok"}));
    EXPECT_TRUE(session->isStreaming());
    EXPECT_EQ(announced, 4);
}

INSTANTIATE_TEST_SUITE_P(WatchAndKernel, SharingTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Driver::Ownership::formatClaims,
                                                              Driver::Ownership::buffersClaim)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "fanotify" : "inotify") +
                                    (std::get<1>(info.param) == Driver::Ownership::formatClaims
                                         ? "Kernel6_1"
                                         : "Kernel6_17");
                         });

}  // namespace
}  // namespace vertavo
