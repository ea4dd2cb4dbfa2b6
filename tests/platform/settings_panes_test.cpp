// Opening settings panes: the desktop's settings program, found on PATH, with fixed arguments.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/linux/desktop_settings_panes.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using testing::ScopedEnv;
using Pane = DesktopSettingsPanes::Pane;

// PATH holds only the bin folder, so a test finds no settings program of this machine, just what
// install() put there. The scripts still run, as /bin/sh is named in full and printf is built into
// the shell.
class SettingsPanesTest : public ::testing::Test {
  protected:
    // A stand-in settings program that records its arguments, one a line.
    QString install(const QString& name) {
        const QString path = bin.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // Only %1 is a marker for arg(); '%s' reaches the shell as it is. Started with "camera",
        // the script writes "camera" and a newline to its own path plus ".args".
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.args'\n").arg(path).toUtf8());
        // Closing flushes the buffered text and ends the write access; Linux can refuse to execute
        // a file still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QTemporaryDir bin;
    // Declared after bin, whose path it needs, and so destroyed first: PATH is restored before the
    // folder is deleted.
    ScopedEnv path{"PATH", bin.path().toUtf8()};
};

TEST_F(SettingsPanesTest, EachDesktopGetsItsOwnProgramAndPane) {
    using Command = DesktopSettingsPanes::Command;
    const QString gnome = bin.filePath(QStringLiteral("gnome-control-center"));
    const QString kde = bin.filePath(QStringLiteral("systemsettings"));
    const QString notifyd = bin.filePath(QStringLiteral("xfce4-notifyd-config"));
    const QString xfceSettings = bin.filePath(QStringLiteral("xfce4-settings-manager"));
    const QString mate = bin.filePath(QStringLiteral("mate-notification-properties"));
    const struct {
        const char* desktop;
        bool hasGnome, hasKde;
        Pane pane;
        std::optional<Command> expected;
        // Installs all three desktop tools at once, so these rows also check that the choice
        // follows the desktop and not just what is present.
        bool hasOwnTools = false;
    } cases[] = {
        // XFCE's and MATE's own tools, found first.
        {"XFCE", true, false, Pane::notifications, Command{notifyd, {}}, true},
        {"XFCE", true, false, Pane::camera, Command{xfceSettings, {}}, true},
        {"MATE", false, false, Pane::notifications, Command{mate, {}}, true},
        // Without them, the programs that serve every desktop.
        {"XFCE", true, false, Pane::notifications, Command{gnome, {"notifications"}}},
        {"GNOME", true, false, Pane::notifications, Command{gnome, {"notifications"}}},
        {"GNOME", true, false, Pane::camera, Command{gnome, {"camera"}}},
        {"ubuntu:GNOME", true, true, Pane::notifications, Command{gnome, {"notifications"}}},
        {"KDE", true, true, Pane::notifications, Command{kde, {"kcm_notifications"}}},
        {"KDE", false, true, Pane::notifications, Command{kde, {"kcm_notifications"}}},
        // No camera module for KDE here: the other desktop's program, else nothing.
        {"KDE", true, true, Pane::camera, Command{gnome, {"camera"}}},
        {"KDE", false, true, Pane::camera, std::nullopt},
        {"XFCE", false, false, Pane::notifications, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        // The rows share one folder, so each first clears what the last one installed. The fourth
        // row, XFCE with only gnome-control-center left, must then get that program with
        // "notifications".
        QFile::remove(gnome);
        QFile::remove(kde);
        if (c.hasGnome) {
            install(QStringLiteral("gnome-control-center"));
        }
        if (c.hasKde) {
            install(QStringLiteral("systemsettings"));
        }
        for (const QString& tool : {notifyd, xfceSettings, mate}) {
            QFile::remove(tool);
            if (c.hasOwnTools) {
                install(QFileInfo(tool).fileName());
            }
        }
        EXPECT_EQ(DesktopSettingsPanes::command(c.pane), c.expected);
    }
}

TEST_F(SettingsPanesTest, OpeningStartsTheProgramWithExactlyItsArguments) {
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    const QString program = install(QStringLiteral("gnome-control-center"));
    DesktopSettingsPanes panes;
    panes.openCameraSettings();
    QFile args(program + QStringLiteral(".args"));
    // The program runs on its own, so the test polls for up to 5 seconds. The shell creates the
    // file before printf fills it, hence the size check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return args.exists() && args.size() > 0; }, 5000));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // An exact match: a second argument would add a line.
    EXPECT_EQ(args.readAll(), QByteArray("camera\n"));
}

TEST_F(SettingsPanesTest, NothingHappensWithoutASettingsProgram) {
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    // bin is empty here and PATH names nothing else, so the lookup has to fail, in the static call
    // and through an object.
    EXPECT_FALSE(DesktopSettingsPanes::open(Pane::notifications));
    DesktopSettingsPanes panes;
    // The caller hears that nothing was opened, and can say so.
    EXPECT_FALSE(panes.openNotificationSettings());
    EXPECT_FALSE(panes.openCameraSettings());
    // Neither a program nor an .args file has appeared.
    EXPECT_TRUE(QDir(bin.path()).isEmpty());
}

}  // namespace
}  // namespace vertavo
