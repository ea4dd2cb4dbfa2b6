// Settings changes, the camera's pace, saving, reminders and the desktop services.

#include "monitor/posture_monitor.h"

namespace vertavo {

namespace {

// Applies settings, paces the camera, writes the record and passes requests on to the desktop
// services. A settings change runs through `setSettings()`, which updates the pace and then saves.
// The pace follows from both `state_` and `settings_`, so `paceCamera()` has to be called after
// either changes. Answers about notifications come back through `postToMain()` before they touch
// the monitor.
const char* const reminderIdentifier = "posture-reminder";
const char* const reminderTitle = "A little posture reset";
const char* const reminderBody = "Sit comfortably upright or take a moment to stretch.";

QString saveFailurePrefix() {
    return QStringLiteral("Could not save settings or history: ");
}

QString loginApprovalText() {
    return QStringLiteral("Allow Vertavo to start at login in your desktop\u2019s settings.");
}

QString notificationStatusText(NotificationAuthorizationStatus status) {
    switch (status) {
        case NotificationAuthorizationStatus::authorized:
            return QStringLiteral("Allowed");
        case NotificationAuthorizationStatus::denied:
            return QStringLiteral("No notification service is running");
        case NotificationAuthorizationStatus::notDetermined:
            break;
    }
    return QStringLiteral("Not requested");
}

}  // namespace

// `settings_` keeps the values as given, while the record gets the validated copy; code that needs
// checked values validates again.
void PostureMonitor::setSettings(const PostureSettings& settings) {
    // Every assignment is a change for the subscribers, also of an equal value.
    emit willChange();
    settings_ = settings;
    const PostureSettings valid = settings_.validated();
    data_.settings = valid;
    paceCamera();
    save();
}

PostureMonitor::CameraPace PostureMonitor::cameraPace() const {
    return {samplingInterval(state_, settings_), state_ == DetectionState::calibrating};
}

void PostureMonitor::paceCamera() {
    const CameraPace pace = cameraPace();
    deps_.camera->setInterval(pace.interval);
    // The interval is sent on every call, the calibration switch only when it differs from the
    // last one sent.
    if (pace.calibrating != cameraCalibrating_) {
        cameraCalibrating_ = pace.calibrating;
        deps_.camera->setCalibrating(pace.calibrating);
    }
}

void PostureMonitor::save() {
    // Returns without an error text and without touching `lastSaved_`, so the file on disk stays
    // as it was.
    if (writesDisabled_) {
        return;
    }
    if (const std::optional<QString> error = store_.save(data_)) {
        // Stays in place after later successful saves.
        publish(storageError_, saveFailurePrefix() + *error);
        return;
    }
    lastSaved_ = deps_.clock->now();
}

void PostureMonitor::clearHistory() {
    data_.days.clear();
    publish(days_, std::vector<DailySummary>{});
    // Ends the credited run, so the next reading does not continue one from before the clearing.
    historyCredit_.endRun();
    save();
}

void PostureMonitor::previewNotchAlert() {
    // Calling an empty `std::function` throws, so the callback is checked first.
    if (onPreviewNudge) {
        onPreviewNudge();
    }
}

void PostureMonitor::playReminderSound() {
    deps_.sound->playReminderSound();
}

void PostureMonitor::postReminderNotification() {
    deps_.notifier->post(NotificationRequest{reminderIdentifier, reminderTitle, reminderBody});
}

void PostureMonitor::requestNotifications() {
    const QPointer<PostureMonitor> weak = self_;
    // The answer itself is ignored; the status is asked for afresh, so the text shown has a single
    // source.
    deps_.notifier->requestAuthorization([weak](bool /*granted*/) {
        postToMain(weak, [](PostureMonitor& m) { m.refreshNotificationStatus(); });
    });
}

void PostureMonitor::refreshNotificationStatus() {
    const QPointer<PostureMonitor> weak = self_;
    deps_.notifier->authorizationStatus([weak](NotificationAuthorizationStatus status) {
        postToMain(weak, [text = notificationStatusText(status)](PostureMonitor& m) {
            m.publish(m.notificationStatus_, text);
        });
    });
}

bool PostureMonitor::openNotificationSettings() {
    return deps_.settingsPanes->openNotificationSettings();
}

bool PostureMonitor::openCameraSettings() {
    return deps_.settingsPanes->openCameraSettings();
}

void PostureMonitor::setLoginEnabled(bool enabled) {
    const std::optional<std::string> error =
        enabled ? deps_.loginItem->registerItem() : deps_.loginItem->unregisterItem();
    // On failure `loginEnabled_` keeps its previous value and only the error text changes.
    if (error) {
        publish(loginError_, QString::fromStdString(*error));
        return;
    }
    // The status is read back because a successful registration may still need approval:
    // `loginEnabled_` is then false and `loginError_` carries the hint.
    publish(loginEnabled_, deps_.loginItem->status() == LoginItemStatus::enabled);
    publish(loginError_, deps_.loginItem->status() == LoginItemStatus::requiresApproval
                             ? std::optional<QString>(loginApprovalText())
                             : std::nullopt);
}

}  // namespace vertavo
