/*
 * Builds the command that opens one settings pane and starts it as a detached process. command()
 * splits XDG_CURRENT_DESKTOP to decide whether kde() or gnome() is asked first, and asks the other
 * when the first has nothing to offer. open() starts what command() returned; the two overrides
 * discard its result, so their callers are not told when nothing was started.
 */
#include "platform/linux/desktop_settings_panes.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>

namespace vertavo {

namespace {

// Unlike kde(), this checks only for the program, not for the pane: once gnome-control-center is
// found, both panes get a command.
std::optional<DesktopSettingsPanes::Command> gnome(DesktopSettingsPanes::Pane pane) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (program.isEmpty()) {
        return std::nullopt;
    }
    return DesktopSettingsPanes::Command{
        program,
        {pane == DesktopSettingsPanes::Pane::notifications ? QStringLiteral("notifications")
                                                           : QStringLiteral("camera")}};
}

// KDE has a notifications module everywhere; a camera module only where one is installed.
bool kdeModuleInstalled(const QString& module) {
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& dir : {QStringLiteral("/plasma/kcms/systemsettings/"),
                               QStringLiteral("/plasma/kcms/systemsettings_qwidgets/")}) {
        if (QFileInfo::exists(plugins + dir + module + QStringLiteral(".so"))) {
            return true;
        }
    }
    return false;
}

std::optional<DesktopSettingsPanes::Command> kde(DesktopSettingsPanes::Pane pane) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
    if (program.isEmpty()) {
        return std::nullopt;
    }
    if (pane == DesktopSettingsPanes::Pane::notifications) {
        return DesktopSettingsPanes::Command{program, {QStringLiteral("kcm_notifications")}};
    }
    if (kdeModuleInstalled(QStringLiteral("kcm_camera"))) {
        return DesktopSettingsPanes::Command{program, {QStringLiteral("kcm_camera")}};
    }
    // systemsettings exists but has no camera module. An empty result, not a command without a
    // pane, lets command() go on to gnome() if it has not been asked yet.
    return std::nullopt;
}

}  // namespace

std::optional<DesktopSettingsPanes::Command> DesktopSettingsPanes::command(Pane pane) {
    // Whole entries are compared, in any case: "Custom:kde" puts KDE first, while an unset
    // variable or "ubuntu:GNOME" puts GNOME first.
    const bool kdeFirst = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                              .split(QLatin1Char(':'))
                              .contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    if (kdeFirst) {
        if (auto found = kde(pane)) {
            return found;
        }
        return gnome(pane);
    }
    if (auto found = gnome(pane)) {
        return found;
    }
    return kde(pane);
}

bool DesktopSettingsPanes::open(Pane pane) {
    const auto found = command(pane);
    return found && QProcess::startDetached(found->program, found->arguments);
}

void DesktopSettingsPanes::openNotificationSettings() {
    (void)open(Pane::notifications);
}

void DesktopSettingsPanes::openCameraSettings() {
    (void)open(Pane::camera);
}

}  // namespace vertavo
