#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "monitor/ports/settings_panes.h"

namespace vertavo {

// Opens panes of the desktop's settings tools, started directly with a fixed argument list
// (never through a shell): each desktop in XDG_CURRENT_DESKTOP's own (GNOME's and Budgie's control
// centres, KDE's systemsettings, XFCE's xfce4-notifyd-config and xfce4-settings-manager,
// Cinnamon's, MATE's and LXQt's), then GNOME's or KDE's, which serve other desktops too. Nothing is
// started when none is installed, and the caller hears so.
class DesktopSettingsPanes final : public SettingsPanes {
  public:
    struct Command {
        QString program;  // absolute path found on PATH
        QStringList arguments;
        friend bool operator==(const Command&, const Command&) = default;
    };

    enum class Pane { notifications, camera };

    bool openNotificationSettings() override;
    bool openCameraSettings() override;

    // What would be started for a pane; nothing when this desktop has no such pane.
    [[nodiscard]] static std::optional<Command> command(Pane pane);
    // Starts the command for a pane; true when a program was started.
    static bool open(Pane pane);
};

}  // namespace vertavo
