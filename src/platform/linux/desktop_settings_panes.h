#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "monitor/ports/settings_panes.h"

namespace vertavo {

// Opens panes of the desktop's settings program, started directly with a fixed argument list
// (never through a shell): GNOME's gnome-control-center, KDE's systemsettings. The desktop in
// XDG_CURRENT_DESKTOP goes first when both are installed; nothing happens when neither is.
class DesktopSettingsPanes final : public SettingsPanes {
  public:
    struct Command {
        QString program;  // absolute path found on PATH
        QStringList arguments;
        friend bool operator==(const Command&, const Command&) = default;
    };

    enum class Pane { notifications, camera };

    void openNotificationSettings() override;
    void openCameraSettings() override;

    // What would be started for a pane; nothing when this desktop has no such pane.
    [[nodiscard]] static std::optional<Command> command(Pane pane);
    // Starts the command for a pane; true when a program was started.
    static bool open(Pane pane);
};

}  // namespace vertavo
