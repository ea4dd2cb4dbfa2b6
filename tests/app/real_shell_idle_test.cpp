// The idle time in real desktop shells: the program's own idle adapter, run inside the shell's
// session, against real pointer input through the compositor (GNOME: a Clutter virtual pointer;
// Plasma: KWin's fake input). Part of real_shell_test: one session per shell serves them all.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <cmath>
#include <functional>

#include "app/shell_session.h"
#include "core/clock.h"
#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"
#include "platform/linux/desktop_idle_time_source.h"
#include "platform/scoped_env.h"

namespace vertavo::testing {
namespace {

using namespace std::chrono_literals;
using Source = DesktopIdleTimeSource::Source;

// The Wayland notification's timeout here: short, so that a test waits seconds, not minutes.
constexpr auto kWaylandTimeout = 1000ms;

// The session's display, Wayland socket and session type for this process, as a program started
// in the session has them. (The bus comes from the session's own connection.)
class SessionEnvironment {
  public:
    explicit SessionEnvironment(const ShellSession& session)
        : runtime_("XDG_RUNTIME_DIR",
                   session.environment().value(QStringLiteral("XDG_RUNTIME_DIR")).toUtf8()),
          wayland_("WAYLAND_DISPLAY", session.waylandDisplay().toUtf8()),
          display_("DISPLAY", session.display().toUtf8()),
          type_("XDG_SESSION_TYPE", "wayland") {}

  private:
    ScopedEnv runtime_;
    ScopedEnv wayland_;
    ScopedEnv display_;
    ScopedEnv type_;
};

// Asks `source` (letting the session's answers in) until `done` holds for a reading or the
// deadline passes; the last reading.
double askUntil(DesktopIdleTimeSource& source, const std::function<bool(double)>& done,
                int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    double seconds = std::nan("");
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        seconds = source.systemIdleSeconds();
        if (done(seconds)) {
            break;
        }
        QThread::msleep(20);
    }
    return seconds;
}

class RealShellIdleTest : public ::testing::TestWithParam<Shell> {
  protected:
    void SetUp() override {
        session = sharedShellOrSkip(GetParam());
        if (session == nullptr) {
            return;
        }
        environment = std::make_unique<SessionEnvironment>(*session);
    }

    ShellSession* session = nullptr;
    std::unique_ptr<SessionEnvironment> environment;
};

// GNOME answers through Mutter's idle monitor; Plasma, whose screen saver service cannot tell
// under Wayland, through the compositor's idle protocol.
TEST_P(RealShellIdleTest, IdleTimeGrowsWithoutInputAndDropsAfterRealInput) {
    const SystemClock clock;
    DesktopIdleTimeSource source(session->bus(), clock, {.waylandTimeout = kWaylandTimeout});
    ASSERT_EQ(session->movePointer(QPoint(200, 300)), QString());

    const Source expected = GetParam() == Shell::plasma ? Source::waylandIdle : Source::idleMonitor;
    askUntil(
        source, [&](double) { return source.answeredBy() != Source::none; }, 5000);
    ASSERT_EQ(source.answeredBy(), expected)
        << DesktopIdleTimeSource::sourceName(source.answeredBy());

    // No input: the reading grows past the notification's timeout and keeps growing.
    const double idle = askUntil(
        source, [](double s) { return s >= 2.0; }, 10000);
    ASSERT_GE(idle, 2.0);
    EXPECT_GE(askUntil(
                  source, [&](double s) { return s > idle; }, 3000),
              idle);

    // Real input through the compositor: about 0 at once.
    ASSERT_EQ(session->movePointer(QPoint(600, 400)), QString());
    const double after = askUntil(
        source, [](double s) { return s < 0.5; }, 3000);
    EXPECT_LT(after, 0.5);
    EXPECT_EQ(source.answeredBy(), expected);
}

INSTANTIATE_TEST_SUITE_P(Shells, RealShellIdleTest, everyShell(), shellTestName);

// The monitor over the real idle adapter in Plasma, with the uptime injected: the compositor
// says when the seat went idle and when input came back, and the test moves the clock on the
// five minutes in between. Away pauses monitoring; real input resumes it on the next tick.
class PlasmaIdlePauseTest : public MonitorTest, public ::testing::WithParamInterface<Shell> {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        session = sharedShellOrSkip(GetParam());
        if (session == nullptr) {
            return;
        }
        environment = std::make_unique<SessionEnvironment>(*session);
    }

    ShellSession* session = nullptr;
    std::unique_ptr<SessionEnvironment> environment;
};

TEST_P(PlasmaIdlePauseTest, AwayPausesAndRealInputResumes) {
    DesktopIdleTimeSource source(session->bus(), clock, {.waylandTimeout = kWaylandTimeout});
    seed(calibratedData());
    MonitorDependencies d = dependencies();
    d.idleTime = &source;
    monitor = std::make_unique<PostureMonitor>(d);
    flush();
    PostureMonitor& m = *monitor;
    m.start();
    reportStarted();
    ASSERT_TRUE(m.isRunning());

    // The compositor's idled event: with the clock held still the reading is the timeout.
    ASSERT_EQ(session->movePointer(QPoint(300, 300)), QString());
    ASSERT_DOUBLE_EQ(askUntil(
                         source, [](double s) { return s > 0; }, 10000),
                     1.0);
    ASSERT_EQ(source.answeredBy(), Source::waylandIdle);

    clock.advance(400);
    m.tick();
    EXPECT_TRUE(m.pauseReasons().contains(pause_reason::away));
    EXPECT_FALSE(m.isRunning());

    // Real input: the compositor's resumed event ends the pause on the next tick.
    ASSERT_EQ(session->movePointer(QPoint(700, 500)), QString());
    const QDeadlineTimer deadline(3000);
    while (m.pauseReasons().contains(pause_reason::away) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        m.tick();
        QThread::msleep(20);
    }
    EXPECT_FALSE(m.pauseReasons().contains(pause_reason::away));
    EXPECT_DOUBLE_EQ(source.systemIdleSeconds(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Shells, PlasmaIdlePauseTest, ::testing::Values(Shell::plasma),
                         shellTestName);

}  // namespace
}  // namespace vertavo::testing
