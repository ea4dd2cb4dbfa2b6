// The real vertavo program in real desktop shells: GNOME Shell with and without its tray
// extension, and KDE Plasma, each headless in a session of the test program's own. Every test
// runs once per shell; one session per shell serves them all (see real_shell.cmake).
#include <QColor>
#include <QDBusArgument>
#include <QDBusReply>
#include <QDBusVariant>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "app/program_files.h"
#include "app/shell_session.h"
#include "app/vertavo_process.h"

namespace vertavo::testing {
namespace {

class RealShellTest : public ::testing::TestWithParam<Shell> {
  protected:
    void SetUp() override {
        QString error;
        session = sharedShell(GetParam(), &error);
        if (!session) {
            GTEST_SKIP() << shellName(GetParam()) << " cannot start here: " << error.toStdString();
        }
        session->clearProgramData();
    }

    ShellSession* session = nullptr;
};

std::string describe(const std::vector<ShellWindow>& windows) {
    std::string text;
    for (const ShellWindow& w : windows) {
        text += "\n  \"" + w.title.toStdString() + "\" " + w.type.toStdString() + " pid " +
                std::to_string(w.pid) + " at " + std::to_string(w.geometry.x()) + "," +
                std::to_string(w.geometry.y()) + " " + std::to_string(w.geometry.width()) + "x" +
                std::to_string(w.geometry.height()) + (w.focused ? " focused" : "") +
                (w.above ? " above" : "") + (w.inTaskbar ? " in-taskbar" : "") +
                (w.managed ? "" : " unmanaged") + (w.x11 ? " x11" : " wayland") +
                (w.visible ? "" : " hidden");
    }
    return text;
}

TEST_P(RealShellTest, TheSessionShowsItsPanelTakesScreenshotsAndMovesTheRealPointer) {
    const QImage shot = session->screenshot();
    ASSERT_FALSE(shot.isNull()) << "no screenshot";
    EXPECT_EQ(shot.size(), session->screenSize());

    // GNOME's top bar, Plasma's bottom panel, across the whole screen.
    const std::optional<QRect> panel = session->panelRect();
    ASSERT_TRUE(panel) << describe(session->windows());
    EXPECT_EQ(panel->width(), session->screenSize().width());
    if (GetParam() == Shell::plasma) {
        EXPECT_EQ(panel->bottom(), session->screenSize().height() - 1);
    } else {
        EXPECT_EQ(panel->top(), 0);
        EXPECT_EQ(panel->height(), 32);
    }
    // The panel is drawn: its pixels differ from the desktop's middle.
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    const QColor inPanel = shot.pixelColor(panel->left() + 4, panel->center().y());
    EXPECT_NE(middle, inPanel);

    for (const QPoint point : {QPoint(640, 400), QPoint(10, 790), QPoint(1270, 12)}) {
        const QString error = session->movePointer(point);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(session->pointer(), point);
    }

    // The tray's area is known exactly where there is a tray.
    EXPECT_EQ(session->trayArea().has_value(), GetParam() == Shell::plasma)
        << "GNOME shows no tray area before an item comes";
}

INSTANTIATE_TEST_SUITE_P(Shells, RealShellTest,
                         ::testing::Values(Shell::gnome, Shell::gnomeWithAppIndicator,
                                           Shell::plasma),
                         [](const ::testing::TestParamInfo<Shell>& info) {
                             return shellName(info.param);
                         });

}  // namespace
}  // namespace vertavo::testing
