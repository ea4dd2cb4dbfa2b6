#pragma once

namespace vertavo {

// Brings panes of the desktop's settings program to the front. When the desktop has no such
// program, or no such pane, nothing happens.
class SettingsPanes {
  public:
    virtual ~SettingsPanes() = default;

    // The notification settings.
    virtual void openNotificationSettings() = 0;
    // The camera privacy settings.
    virtual void openCameraSettings() = 0;
};

}  // namespace vertavo
