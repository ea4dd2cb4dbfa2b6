/*
 * Turns stored settings and monitor readings into what the settings window shows, and slider
 * positions back into stored values. The functions hold no state beyond three option tables, each
 * built on first use and then handed out by reference. A picker's row numbers are positions in
 * these tables, so their order is what links a choice to its value.
 */
#include "app/settings_rules.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace vertavo::settings_rules {

const std::vector<Choice<double>>& sampleIntervalChoices() {
    static const std::vector<Choice<double>> choices = {
        {QStringLiteral("0.5 seconds (quick)"), 0.5}, {QStringLiteral("1 second"), 1},
        {QStringLiteral("2.5 seconds"), 2.5},         {QStringLiteral("5 seconds"), 5},
        {QStringLiteral("10 seconds"), 10},
    };
    return choices;
}

const std::vector<Choice<double>>& nudgeCooldownChoices() {
    static const std::vector<Choice<double>> choices = {
        {QStringLiteral("5 seconds"), 5},     {QStringLiteral("10 seconds"), 10},
        {QStringLiteral("30 seconds"), 30},   {QStringLiteral("1 minute"), 60},
        {QStringLiteral("90 seconds"), 90},   {QStringLiteral("3 minutes"), 180},
        {QStringLiteral("5 minutes"), 300},   {QStringLiteral("10 minutes"), 600},
        {QStringLiteral("30 minutes"), 1800},
    };
    return choices;
}

const std::vector<Choice<NotchAlertAppearance>>& appearanceChoices() {
    static const std::vector<Choice<NotchAlertAppearance>> choices = [] {
        std::vector<Choice<NotchAlertAppearance>> list;
        for (const NotchAlertAppearance appearance : allNotchAlertAppearances) {
            const std::string_view name = title(appearance);
            // The length is passed along because a string_view need not end in a null character.
            list.push_back(
                {QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), appearance});
        }
        return list;
    }();
    return choices;
}

double toleranceFromSlider(int position) {
    // Position 25 gives 0.25; a position of 50 is held at 30 and gives 0.3.
    return std::clamp(position, toleranceSliderMinimum, toleranceSliderMaximum) / 100.0;
}

int sliderFromTolerance(double tolerance) {
    // The range rule is a member of the settings, so the value is put into an otherwise default
    // object to have it applied.
    PostureSettings settings;
    settings.slouchTolerance = tolerance;
    const double valid = settings.validated().slouchTolerance;
    // Rounds instead of truncating: 0.29 * 100.0 comes out just under 29, and a plain cast would
    // give 28.
    return std::clamp(static_cast<int>(std::lround(valid * 100.0)), toleranceSliderMinimum,
                      toleranceSliderMaximum);
}

bool dependentRemindersEnabled(const PostureSettings& settings) {
    return settings.notificationsEnabled;
}

bool showsNotificationStatus(const PostureSettings& settings) {
    return settings.systemNotificationsEnabled;
}

NotificationButton notificationButton(const QString& notificationStatus) {
    // An exact match on the text: any other status, an empty one included, leads to the settings
    // button.
    if (notificationStatus == QStringLiteral("Not requested")) {
        return {QStringLiteral("Allow notifications"), NotificationAction::requestNotifications};
    }
    return {QStringLiteral("System settings"), NotificationAction::openNotificationSettings};
}

bool showsNotificationButton(const QString& notificationStatus) {
    return notificationStatus != QStringLiteral("No notification service is running");
}

QString noNotificationSettingsText() {
    return QStringLiteral("This desktop has no notification settings to open.");
}

QString noCameraSettingsText() {
    return QStringLiteral("This desktop has no camera settings to open.");
}

CalibrationRow calibrationRow(DetectionState state, bool isRunning, double calibrationProgress,
                              bool canCalibrate) {
    if (state == DetectionState::calibrating && isRunning) {
        // A NaN or infinite reading counts as 0; clamp() alone would let a NaN through.
        const double progress =
            std::isfinite(calibrationProgress) ? std::clamp(calibrationProgress, 0.0, 1.0) : 0.0;
        return {true, progress, false};
    }
    return {false, 0, canCalibrate};
}

StorageText storageText(const QString& folder, const QString& home) {
    QString shown = QDir::cleanPath(folder);
    const QString cleanHome = QDir::cleanPath(home);
    // An empty home has to be ruled out: the prefix below would then be just "/", and "/var/data"
    // would become "~/var/data".
    if (!cleanHome.isEmpty() && cleanHome != QStringLiteral("/")) {
        if (shown == cleanHome) {
            shown = QStringLiteral("~");
        } else if (shown.startsWith(cleanHome + QLatin1Char('/'))) {
            // The slash in the prefix keeps "/home/user2" from matching the home "/home/user",
            // while "/home/user/data" becomes "~/data".
            shown = QStringLiteral("~") + shown.mid(cleanHome.size());
        }
    }
    return {QStringLiteral("Only your settings, calibration ratio, camera identifier, and daily "
                           "totals are saved in"),
            shown, QStringLiteral("Clearing history removes the daily totals.")};
}

}  // namespace vertavo::settings_rules
