// The X11 fallback of the idle time against a real X server (Xvfb), when one can be started.
#include <gtest/gtest.h>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "fakes/fake_clock.h"
#include "platform/linux/desktop_idle_time_source.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using testing::ScopedEnv;

class X11IdleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        // -noreset: the idle counter would restart whenever the last client leaves.
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.waitForStarted(5000));
        ASSERT_TRUE(xvfb.waitForReadyRead(10000));
        display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine()).trimmed();
    }
    void TearDown() override {
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        }
    }
    QProcess xvfb;
    QString display;
};

TEST_F(X11IdleTest, AnX11SessionAnswersAndAWaylandSessionIsNotAsked) {
    const QDBusConnection noBus(QStringLiteral("never-connected"));
    const testing::FakeClock clock;
    ScopedEnv displayEnv("DISPLAY", display.toUtf8());
    ScopedEnv type("XDG_SESSION_TYPE", "x11");
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", {}, /*unset=*/true);
        ASSERT_TRUE(DesktopIdleTimeSource::isX11Session());
        DesktopIdleTimeSource source(noBus, clock);
        const double seconds = source.systemIdleSeconds();
        EXPECT_TRUE(std::isfinite(seconds));
        EXPECT_GE(seconds, 0.0);
        EXPECT_LT(seconds, 600.0);
    }
    {
        // Under Wayland the X server sees only input sent to X clients. (The compositor's own
        // idle protocol is another source, left out here.)
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        DesktopIdleTimeSource source(noBus, clock, {.wayland = false});
        EXPECT_TRUE(std::isnan(source.systemIdleSeconds()));
    }
    {
        ScopedEnv none("DISPLAY", {}, /*unset=*/true);
        DesktopIdleTimeSource source(noBus, clock);
        EXPECT_TRUE(std::isnan(source.systemIdleSeconds()));
    }
}

}  // namespace
}  // namespace vertavo
