/*
 * Resolves a settings pane to an installed program with its arguments and starts it detached. The
 * lookup walks the names in XDG_CURRENT_DESKTOP, takes the tools of each from the table or from
 * the KDE branch, and ends with GNOME's and KDE's as fallbacks. A candidate counts only when its
 * program is found on PATH, so an empty result at any step means "try the next one". Nothing is
 * cached: each call reads the environment and PATH again.
 */
#include "platform/linux/desktop_settings_panes.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace vertavo {

namespace {

using Command = DesktopSettingsPanes::Command;
using Pane = DesktopSettingsPanes::Pane;

// One desktop's own settings tools, by a name XDG_CURRENT_DESKTOP carries. A pane without a tool
// of its own has no program.
struct DesktopTools {
    const char* desktop;
    const char* notificationsProgram;
    const char* notificationsArgument;  // may be null: the program alone
    const char* cameraProgram;
    const char* cameraArgument;
};

// GNOME must stay first, because gnome() takes index 0. KDE has no row: its camera pane depends on
// an installed module, which kde() checks.
constexpr std::array<DesktopTools, 7> desktops = {{
    {"GNOME", "gnome-control-center", "notifications", "gnome-control-center", "camera"},
    {"Unity", "gnome-control-center", "notifications", "gnome-control-center", "camera"},
    {"Budgie", "budgie-control-center", "notifications", "budgie-control-center", "camera"},
    {"XFCE", "xfce4-notifyd-config", nullptr, "xfce4-settings-manager", nullptr},
    {"X-Cinnamon", "cinnamon-settings", "notifications", nullptr, nullptr},
    {"MATE", "mate-notification-properties", nullptr, "mate-control-center", nullptr},
    {"LXQt", "lxqt-config-notificationd", nullptr, "lxqt-config", nullptr},
}};

std::optional<Command> tool(const char* program, const char* argument) {
    if (program == nullptr) {
        return std::nullopt;
    }
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    // Not installed gives the same result as no tool at all, so the search goes on.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QStringList arguments;
    if (argument != nullptr) {
        arguments << QString::fromLatin1(argument);
    }
    return Command{path, arguments};
}

std::optional<Command> own(const DesktopTools& tools, Pane pane) {
    // Whatever is not notifications gets the camera tool, so a new Pane value would need its own
    // case here.
    return pane == Pane::notifications
               ? tool(tools.notificationsProgram, tools.notificationsArgument)
               : tool(tools.cameraProgram, tools.cameraArgument);
}

// KDE has a notifications module everywhere; a camera module only where one is installed.
bool kdeModuleInstalled(const QString& module) {
    // The plugin folder of the Qt this program runs with; a module installed under another Qt's
    // folder is not seen.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& dir : {QStringLiteral("/plasma/kcms/systemsettings/"),
                               QStringLiteral("/plasma/kcms/systemsettings_qwidgets/")}) {
        if (QFileInfo::exists(plugins + dir + module + QStringLiteral(".so"))) {
            return true;
        }
    }
    return false;
}

std::optional<Command> kde(Pane pane) {
    if (pane == Pane::notifications) {
        return tool("systemsettings", "kcm_notifications");
    }
    // Finding systemsettings on PATH says nothing about the module, so the module is checked
    // first; without it the caller can move on.
    if (kdeModuleInstalled(QStringLiteral("kcm_camera"))) {
        return tool("systemsettings", "kcm_camera");
    }
    return std::nullopt;
}

std::optional<Command> gnome(Pane pane) {
    return own(desktops[0], pane);
}

}  // namespace

std::optional<Command> DesktopSettingsPanes::command(Pane pane) {
    // With "ubuntu:GNOME", "ubuntu" matches no row and "GNOME" then gives gnome-control-center. An
    // unset variable splits into one empty name, which matches nothing and leaves only the
    // fallbacks.
    const QStringList current = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    const auto runs = [&current](const char* desktop) {
        return current.contains(QString::fromLatin1(desktop), Qt::CaseInsensitive);
    };
    // The desktop's own tools first, in the order XDG_CURRENT_DESKTOP names the desktops.
    for (const QString& name : current) {
        if (name.compare(QStringLiteral("KDE"), Qt::CaseInsensitive) == 0) {
            if (auto found = kde(pane)) {
                return found;
            }
            continue;
        }
        for (const DesktopTools& tools : desktops) {
            if (name.compare(QString::fromLatin1(tools.desktop), Qt::CaseInsensitive) == 0) {
                if (auto found = own(tools, pane)) {
                    return found;
                }
            }
        }
    }
    // Then the two settings programs that also serve other desktops.
    if (runs("KDE")) {
        // The loop has already tried kde() without success, so only GNOME's tool is left.
        return gnome(pane);
    }
    if (auto found = gnome(pane)) {
        return found;
    }
    return kde(pane);
}

bool DesktopSettingsPanes::open(Pane pane) {
    const auto found = command(pane);
    // True says the process started, not that the pane appeared.
    return found && QProcess::startDetached(found->program, found->arguments);
}

bool DesktopSettingsPanes::openNotificationSettings() {
    return open(Pane::notifications);
}

bool DesktopSettingsPanes::openCameraSettings() {
    return open(Pane::camera);
}

}  // namespace vertavo
