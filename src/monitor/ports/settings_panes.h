#pragma once

namespace vertavo {

// Brings panes of the desktop's settings program to the front. Each returns false when the
// desktop has no such program, or no such pane, and nothing was started.
class SettingsPanes {
  public:
    virtual ~SettingsPanes() = default;

    // The notification settings.
    virtual bool openNotificationSettings() = 0;
    // The camera privacy settings.
    virtual bool openCameraSettings() = 0;
};

}  // namespace vertavo
