// The idle time from a compositor's idle protocol, against a compositor of the test's own: which
// protocol is used, how idled and resumed become seconds on the injected uptime, and what
// happens when the compositor offers nothing, takes the protocol away or goes away.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

#include "fakes/fake_clock.h"
#include "platform/fake_compositor.h"
#include "platform/linux/desktop_idle_time_source.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeCompositor;
using testing::ScopedEnv;
using Source = DesktopIdleTimeSource::Source;

constexpr int kWaitMs = 5000;

class WaylandIdleTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(runtimeDir.isValid()); }

    // Starts the compositor and points WAYLAND_DISPLAY at it.
    void start(FakeCompositor::Offer offer) {
        compositor.emplace(offer);
        ASSERT_FALSE(compositor->socketName().isEmpty());
        wayland.emplace("WAYLAND_DISPLAY", compositor->socketName().toUtf8());
    }
    // The idle time with no bus and no X server: only the Wayland source can answer.
    DesktopIdleTimeSource& source() {
        if (!idle) {
            idle.emplace(noBus, clock, DesktopIdleTimeSource::Options{.x11 = false});
        }
        return *idle;
    }
    // Asks until `done` holds, letting the compositor and the client exchange messages.
    double askUntil(const std::function<bool(double)>& done) {
        const QDeadlineTimer deadline(kWaitMs);
        double seconds = std::nan("");
        do {
            compositor->pump();
            QCoreApplication::processEvents();
            seconds = source().systemIdleSeconds();
        } while (!done(seconds) && !deadline.hasExpired());
        return seconds;
    }
    // Asks until the source answers and the compositor holds its notification.
    double askUntilAnswered() {
        const double seconds = askUntil([](double s) { return !std::isnan(s); });
        const QDeadlineTimer deadline(kWaitMs);
        while (compositor->notifications().empty() && !deadline.hasExpired()) {
            compositor->pump();
        }
        return seconds;
    }

    QTemporaryDir runtimeDir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", runtimeDir.path().toUtf8()};
    const QDBusConnection noBus{QStringLiteral("never-connected")};
    FakeClock clock;
    std::optional<FakeCompositor> compositor;
    std::optional<ScopedEnv> wayland;
    std::optional<DesktopIdleTimeSource> idle;
};

TEST_F(WaylandIdleTest, IdledAndResumedBecomeSecondsOnTheUptime) {
    struct Case {
        const char* name;
        FakeCompositor::Offer offer;
        bool kwin;  // the protocol expected in use
    };
    const Case cases[] = {
        {"the standard protocol", {.extIdleNotify = true}, false},
        {"KWin's protocol", {.kwinIdle = true}, true},
        {"both: the standard one", {.extIdleNotify = true, .kwinIdle = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        idle.reset();
        start(c.offer);
        EXPECT_DOUBLE_EQ(askUntilAnswered(), 0.0);  // not idle for the timeout yet
        EXPECT_EQ(source().answeredBy(), Source::waylandIdle);
        const auto made = compositor->notifications();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].kwin, c.kwin);
        EXPECT_EQ(made[0].timeoutMs, 10000u);

        // Idled: the timeout passed without input before this moment.
        compositor->sendIdled();
        EXPECT_DOUBLE_EQ(askUntil([](double s) { return s > 0; }), 10.0);
        clock.advance(290);
        EXPECT_DOUBLE_EQ(source().systemIdleSeconds(), 300.0);

        // Resumed: input again, 0 at once and while the clock moves on.
        compositor->sendResumed();
        EXPECT_DOUBLE_EQ(askUntil([](double s) { return s == 0; }), 0.0);
        clock.advance(5);
        EXPECT_DOUBLE_EQ(source().systemIdleSeconds(), 0.0);

        idle.reset();
        compositor->pump();
        EXPECT_TRUE(compositor->notifications().at(0).destroyed);
        wayland.reset();
        compositor.reset();
    }
}

TEST_F(WaylandIdleTest, NoProtocolNoSeatOrNoCompositorGiveNoIdleTime) {
    struct Case {
        const char* name;
        std::optional<FakeCompositor::Offer> offer;  // nothing: WAYLAND_DISPLAY names no socket
    };
    const Case cases[] = {
        {"no idle protocol", FakeCompositor::Offer{}},
        {"no seat", FakeCompositor::Offer{.seat = false, .extIdleNotify = true}},
        {"no compositor", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        idle.reset();
        if (c.offer) {
            start(*c.offer);
        } else {
            compositor.emplace(FakeCompositor::Offer{});  // pumped, never named
            wayland.emplace("WAYLAND_DISPLAY", "no-such-socket");
        }
        // Several rounds: the compositor's whole listing has arrived by the last.
        for (int i = 0; i < 20; ++i) {
            compositor->pump();
            QCoreApplication::processEvents();
            EXPECT_TRUE(std::isnan(source().systemIdleSeconds()));
        }
        EXPECT_EQ(source().answeredBy(), Source::none);
        EXPECT_TRUE(compositor->notifications().empty());
        wayland.reset();
        compositor.reset();
    }
}

TEST_F(WaylandIdleTest, AWithdrawnProtocolOrAVanishedCompositorStopsTheAnswers) {
    start({.extIdleNotify = true});
    EXPECT_DOUBLE_EQ(askUntilAnswered(), 0.0);
    compositor->sendIdled();
    EXPECT_DOUBLE_EQ(askUntil([](double s) { return s > 0; }), 10.0);

    compositor->withdrawIdleProtocols();
    EXPECT_TRUE(std::isnan(askUntil([](double s) { return std::isnan(s); })));
    EXPECT_EQ(source().answeredBy(), Source::none);

    idle.reset();
    wayland.reset();
    start({.extIdleNotify = true});
    EXPECT_DOUBLE_EQ(askUntilAnswered(), 0.0);
    compositor.reset();  // it goes away
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        if (std::isnan(source().systemIdleSeconds())) {
            break;
        }
    }
    EXPECT_TRUE(std::isnan(source().systemIdleSeconds()));
}

}  // namespace
}  // namespace vertavo
