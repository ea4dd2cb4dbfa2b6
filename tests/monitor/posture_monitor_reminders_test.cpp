/*
 * Drives the posture monitor through the fixture's fakes to check what it stores, which reminder
 * channels it uses, and how notification, login and history requests show up in its state. Most
 * tests create the monitor with running() or make(), feed it pose ratios through sample(), and
 * then compare the fakes' records and the data file with the monitor's own view. Damaged or
 * blocked files have to be in place before make(), because the monitor reads and saves its data as
 * it is built.
 */
#include <QDir>
#include <QFile>

#include "monitor/monitor_fixture.h"
#include "store/opened_local_data.h"

namespace vertavo::testing {
namespace {

using Call = FakeCameraControl::Call;

using MonitorReminders = MonitorTest;

// Returns the raw bytes, so a test can tell an untouched file from one rewritten with equal
// content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    // The data folder may not exist yet when a test plants a file ahead of the monitor.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST_F(MonitorReminders, SettingsRuleStoresTheValidatedCopyAndPacesTheCamera) {
    PostureMonitor& m = running();
    PostureSettings slow;
    slow.sampleInterval = 20;
    m.setSettings(slow);
    // settings() keeps the 20 as it was set, while the stored copy, the camera and the file all
    // get the validated 10.
    EXPECT_EQ(m.settings().sampleInterval, 20);
    EXPECT_EQ(m.data().settings.sampleInterval, 10);
    EXPECT_EQ(camera.calls.back().kind, Call::setInterval);
    EXPECT_EQ(camera.calls.back().interval, 10);
    EXPECT_EQ(stored().settings.sampleInterval, 10);
    // The restart after a pause uses the validated interval too.
    m.toggleManualPause();
    // The second toggle lifts the pause, which issues a new start call; that call must carry 10 as
    // well.
    m.toggleManualPause();
    EXPECT_EQ(camera.last(Call::start)->interval, 10);

    // A running calibration keeps its fast cadence.
    reportStarted();
    m.beginCalibration();
    m.setSettings(slow);
    // The new settings are stored at once, but the last interval the camera was given is still the
    // calibration's 0.5.
    EXPECT_EQ(camera.calls.back().interval, 0.5);
    EXPECT_EQ(m.data().settings.sampleInterval, 10);
}

TEST_F(MonitorReminders, NothingIsWrittenWhileWritesAreDisabled) {
    const QByteArray damaged = "{ not json";
    writeAll(dataFile, damaged);
    // A backup of that name exists already, so the copy fails.
    writeAll(QFileInfo(dataFile).dir().filePath(backupFileName(clock.now())), "taken");

    // The clock has not moved since the backup name was computed, so the monitor's own attempt
    // meets the name already taken.
    PostureMonitor& m = make();
    EXPECT_EQ(m.storageError(),
              "Saved data could not be read or backed up. History saving is disabled.");
    PostureSettings slow;
    slow.sampleInterval = 3;
    m.setSettings(slow);
    // Settings still take effect in memory and pace the camera when they cannot be saved.
    EXPECT_EQ(camera.calls.back().interval, 3);
    m.finishOnboarding();
    m.start();
    reportStarted();
    sample(1.0);
    // Finishing onboarding and starting would both save normally, so identical bytes show that
    // neither wrote.
    EXPECT_EQ(readAll(dataFile), damaged);
}

TEST_F(MonitorReminders, AnUnreadableFileIsBackedUpAndReplacedAtStart) {
    // Valid JSON, but an array where an object is expected, so it counts as unreadable too.
    writeAll(dataFile, "[]");
    PostureMonitor& m = make();
    EXPECT_EQ(m.storageError(), "Saved data could not be read. A backup is kept beside data.json.");
    EXPECT_EQ(readAll(QFileInfo(dataFile).dir().filePath(backupFileName(clock.now()))), "[]");
    EXPECT_EQ(stored(), LocalData{});
}

TEST_F(MonitorReminders, ASaveFailureTextStaysAfterALaterSuccess) {
    // A file where the data folder belongs makes every save fail.
    const QString folder = QFileInfo(dataFile).path();
    writeAll(dir.filePath("placeholder"), "");
    // The rename works only because nothing has created the data folder yet; once the monitor
    // exists it is too late.
    ASSERT_TRUE(QFile::rename(dir.filePath("placeholder"), folder));

    PostureMonitor& m = make();
    ASSERT_TRUE(m.storageError().has_value());
    const QString failure = *m.storageError();
    EXPECT_TRUE(failure.startsWith("Could not save settings or history: "))
        << failure.toStdString();
    // The text must go on past the fixed prefix, so the reason for the failure is included.
    EXPECT_GT(failure.size(), QString("Could not save settings or history: ").size());

    ASSERT_TRUE(QFile::remove(folder));
    // With the blocking file gone, this save creates the folder again and succeeds, yet the
    // earlier text must remain.
    m.finishOnboarding();
    EXPECT_TRUE(stored().onboardingComplete);
    EXPECT_EQ(m.storageError(), failure);
}

TEST_F(MonitorReminders, AFailedSaveIsRetriedWithTheNextReading) {
    PostureMonitor& m = running();
    const QString folder = QFileInfo(dataFile).path();
    // Unlike in the test above, running() has already saved here, so the real folder must go
    // before a file can take its name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeAll(dir.filePath("placeholder"), "");
    ASSERT_TRUE(QFile::rename(dir.filePath("placeholder"), folder));
    // The save at start is 15 s old at the 30th reading, so that one tries and fails, and the 31st
    // tries again.
    for (int i = 0; i < 31; ++i) {
        sample(1.0);  // 15.5 s: the throttled save fails
    }
    EXPECT_TRUE(m.storageError().has_value());
    ASSERT_TRUE(QFile::remove(folder));
    sample(1.0);  // lastSaved did not move, so this reading saves at once
    EXPECT_EQ(stored().days, m.days());
}

// One combination of reminder switches with the channels it must reach. The whole log is compared,
// so a missing, extra or misplaced entry fails the case.
struct ReminderCase {
    const char* name;
    bool notch;
    bool sound;
    bool system;
    bool noIsland;  // the run cannot show an island
    std::vector<std::string> expected;
};

TEST_F(MonitorReminders, ReminderGoesToNotchThenSoundThenNotification) {
    const ReminderCase cases[] = {
        {"all three", true, true, true, false, {"notch", "sound", "notification"}},
        {"notch only", true, false, false, false, {"notch"}},
        {"system notification without notch", false, false, true, false, {"notification"}},
        {"sound with system notification", false, true, true, false, {"sound", "notification"}},
        {"no island: the notification stands in",
         true,
         true,
         false,
         true,
         {"notch", "sound", "notification"}},
        {"no island, both on: still one notification",
         true,
         false,
         true,
         true,
         {"notch", "notification"}},
    };
    for (const ReminderCase& c : cases) {
        PostureMonitor& m = running();
        PostureSettings s;
        s.notchAlertsEnabled = c.notch;
        s.soundEnabled = c.sound;
        s.systemNotificationsEnabled = c.system;
        m.setSettings(s);
        // Each case starts from an empty log, since the fixture's log outlives the monitor of the
        // case before.
        log.clear();
        m.onNudge = [this] { log.push_back("notch"); };
        // With this set, a notification is posted even if system notifications are off, and there
        // is still just one if they are on.
        m.notificationStandsInForIsland = c.noIsland;
        sample(0.5);
        sample(0.5);  // slouching confirmed: the reminder fires
        EXPECT_EQ(m.state(), DetectionState::slouching);
        EXPECT_EQ(log, c.expected) << c.name;
        sample(0.5);  // within the cool-down: nothing more
        EXPECT_EQ(log, c.expected) << c.name;
        monitor.reset();
    }
    ASSERT_FALSE(notifier.posted.empty());
    // The texts are the same in every case, so checking the last request after the loop is enough.
    EXPECT_EQ(notifier.posted.back(),
              (NotificationRequest{"posture-reminder", "A little posture reset",
                                   "Sit comfortably upright or take a moment to stretch."}));
}

TEST_F(MonitorReminders, DeniedNotificationsStillRemindThroughNotchAndSound) {
    // Set before running(), so the monitor already finds the service denied when it is created.
    notifier.status = NotificationAuthorizationStatus::denied;
    PostureMonitor& m = running();
    EXPECT_EQ(m.notificationStatus(), "No notification service is running");
    PostureSettings s;
    s.soundEnabled = true;
    m.setSettings(s);
    int nudges = 0;
    m.onNudge = [&] { ++nudges; };
    sample(0.5);
    // The second slouched reading confirms the posture, so exactly one reminder is due.
    sample(0.5);
    EXPECT_EQ(nudges, 1);
    EXPECT_EQ(sound.played, 1);
}

TEST_F(MonitorReminders, NotificationStatusFollowsTheServiceOnRequestAndRefresh) {
    const std::pair<NotificationAuthorizationStatus, const char*> table[] = {
        {NotificationAuthorizationStatus::authorized, "Allowed"},
        {NotificationAuthorizationStatus::denied, "No notification service is running"},
        {NotificationAuthorizationStatus::notDetermined, "Not requested"},
    };
    PostureMonitor& m = make();
    for (const auto& [status, text] : table) {
        notifier.status = status;
        m.refreshNotificationStatus();
        // The answer arrives through a queued event, so the text is current only after the flush.
        flush();
        EXPECT_EQ(m.notificationStatus(), text);
    }
    notifier.status = NotificationAuthorizationStatus::denied;
    m.requestNotifications();
    flush();
    EXPECT_EQ(notifier.requests, 1);
    EXPECT_EQ(m.notificationStatus(), "No notification service is running");
}

TEST_F(MonitorReminders, ClearHistoryEmptiesTheDaysAndRestartsTheRun) {
    PostureMonitor& m = running();
    sample(1.0);
    sample(1.0);
    ASSERT_FALSE(m.days().empty());
    m.clearHistory();
    EXPECT_TRUE(m.days().empty());
    EXPECT_TRUE(stored().days.empty());
    EXPECT_TRUE(stored().calibration.has_value());
    // Had the run survived the clearing, this reading would credit 0.5 s.
    sample(1.0);  // the next counted reading credits 0 s
    EXPECT_DOUBLE_EQ(goodSecondsToday(), 0);
}

TEST_F(MonitorReminders, TodayIsZeroUnderTodaysKeyWithoutReadings) {
    LocalData data;
    data.days = {DailySummary("1990-01-01")};
    seed(data);
    PostureMonitor& m = make();
    const DailySummary today = m.today();
    EXPECT_EQ(today, DailySummary(DailySummary::dayKey(clock.now())));
    // today() hands back an empty summary without adding it to the history, so the old day is
    // still the only one.
    EXPECT_EQ(m.days().size(), 1u);
}

TEST_F(MonitorReminders, PreviewCallsOnlyThePreviewCallback) {
    PostureMonitor& m = running();
    m.previewNotchAlert();  // nothing installed: nothing happens
    int previews = 0;
    int nudges = 0;
    m.onPreviewNudge = [&] { ++previews; };
    m.onNudge = [&] { ++nudges; };
    m.previewNotchAlert();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(nudges, 0);
    EXPECT_TRUE(m.days().empty());
}

TEST_F(MonitorReminders, LoginItemResults) {
    PostureMonitor& m = make();
    login.afterRegister = LoginItemStatus::requiresApproval;
    m.setLoginEnabled(true);
    // Registered but not yet approved counts as off, with a hint in place of a failure.
    EXPECT_FALSE(m.loginEnabled());
    EXPECT_EQ(m.loginError(), "Allow Vertavo to start at login in your desktop’s settings.");

    login.afterRegister = LoginItemStatus::enabled;
    m.setLoginEnabled(true);
    EXPECT_TRUE(m.loginEnabled());
    // A successful attempt clears the text left by the one before.
    EXPECT_EQ(m.loginError(), std::nullopt);

    login.failure = "Could not write the autostart entry.";
    m.setLoginEnabled(false);
    // A failed change leaves the switch as it was, here still on.
    EXPECT_TRUE(m.loginEnabled());
    EXPECT_EQ(m.loginError(), "Could not write the autostart entry.");

    login.failure.reset();
    m.setLoginEnabled(false);
    EXPECT_FALSE(m.loginEnabled());
    EXPECT_EQ(m.loginError(), std::nullopt);
}

TEST_F(MonitorReminders, SettingsPanesOpenThroughThePort) {
    PostureMonitor& m = make();
    m.openNotificationSettings();
    m.openCameraSettings();
    EXPECT_EQ(panes.notificationOpened, 1);
    EXPECT_EQ(panes.cameraOpened, 1);
}

}  // namespace
}  // namespace vertavo::testing
