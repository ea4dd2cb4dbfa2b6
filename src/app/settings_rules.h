#pragma once

#include <QString>
#include <vector>

#include "core/detection_state.h"
#include "core/notch_alert_appearance.h"
#include "core/posture_settings.h"

// The rules the settings window draws by, kept apart from its widgets so they can be tabled.
namespace vertavo::settings_rules {

// One option of a picker: what it shows and the value it stores.
template <typename T>
struct Choice {
    QString title;
    T value;
};

// "Check posture every": sampleInterval in seconds.
[[nodiscard]] const std::vector<Choice<double>>& sampleIntervalChoices();
// "Time between reminders": nudgeCooldown in seconds.
[[nodiscard]] const std::vector<Choice<double>>& nudgeCooldownChoices();
// "Notch alert appearance": every case, in the order of its case list.
[[nodiscard]] const std::vector<Choice<NotchAlertAppearance>>& appearanceChoices();

// The option whose value equals `value` exactly, or -1: a stored value that matches none stays
// as it is and the picker shows no selection until the user picks.
template <typename T>
[[nodiscard]] int choiceIndex(const std::vector<Choice<T>>& choices, const T& value) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The tolerance slider moves in hundredths from 0.1 to 0.3.
inline constexpr int toleranceSliderMinimum = 10;
inline constexpr int toleranceSliderMaximum = 30;
[[nodiscard]] double toleranceFromSlider(int position);
// The nearest slider position for a stored tolerance (kept on the slider's scale).
[[nodiscard]] int sliderFromTolerance(double tolerance);

// The confirm-after stepper.
inline constexpr int thresholdMinimum = 2;
inline constexpr int thresholdMaximum = 10;

// "Animated notch alerts", "Also send desktop notifications", "Play a sound" and "Time between
// reminders" are enabled only while the master toggle is on.
[[nodiscard]] bool dependentRemindersEnabled(const PostureSettings& settings);
// The notification status line and its note show while system notifications are on, whatever
// the master toggle.
[[nodiscard]] bool showsNotificationStatus(const PostureSettings& settings);

// The button of the notification status line, decided on the status text alone.
enum class NotificationAction { requestNotifications, openNotificationSettings };
struct NotificationButton {
    QString title;
    NotificationAction action;
};
[[nodiscard]] NotificationButton notificationButton(const QString& notificationStatus);
// No button while no notification service runs: no settings pane can fix that.
[[nodiscard]] bool showsNotificationButton(const QString& notificationStatus);

// The line beside a settings button whose desktop has no such settings to open.
[[nodiscard]] QString noNotificationSettingsText();
[[nodiscard]] QString noCameraSettingsText();

// The calibration row of the General section.
struct CalibrationRow {
    // True: a progress bar at `progress` (0 to 1) with "Cancel calibration"; false: the button
    // "Recalibrate upright position", enabled as `recalibrateEnabled` says.
    bool showsProgress = false;
    double progress = 0;
    bool recalibrateEnabled = false;
};
[[nodiscard]] CalibrationRow calibrationRow(DetectionState state, bool isRunning,
                                            double calibrationProgress, bool canCalibrate);

// The Privacy tab's storage sentence for the folder that holds the data file, in three lines:
// the words before the folder, the folder with the home folder written as "~" (shown on a line
// of its own, so a long path never breaks the sentence), and the words after it.
struct StorageText {
    QString before;
    QString folder;
    QString after;
};
[[nodiscard]] StorageText storageText(const QString& folder, const QString& home);

}  // namespace vertavo::settings_rules
