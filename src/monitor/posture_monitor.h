#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "camera/camera_access.h"
#include "camera/camera_control.h"
#include "camera/capture_device_provider.h"
#include "camera/pose_measurement.h"
#include "core/clock.h"
#include "core/detection_state.h"
#include "core/history_credit.h"
#include "core/posture_engine.h"
#include "core/posture_settings.h"
#include "core/scheduler.h"
#include "monitor/input_activity.h"
#include "monitor/monitor_status.h"
#include "monitor/ports/idle_time_source.h"
#include "monitor/ports/login_item.h"
#include "monitor/ports/notifier.h"
#include "monitor/ports/settings_panes.h"
#include "monitor/ports/sound_player.h"
#include "monitor/ports/system_events.h"
#include "store/daily_summary.h"
#include "store/local_data.h"
#include "store/local_store.h"

namespace vertavo {

// Everything the monitor talks to. None may be null, and all must outlive the monitor.
struct MonitorDependencies {
    const Clock* clock = nullptr;
    // Runs the 1-second tick; its waits must run on the main thread.
    Scheduler* scheduler = nullptr;
    CameraControl* camera = nullptr;
    CameraAccess* cameraAccess = nullptr;
    const CaptureDeviceProvider* devices = nullptr;
    IdleTimeSource* idleTime = nullptr;
    SystemEvents* systemEvents = nullptr;
    Notifier* notifier = nullptr;
    LoginItem* loginItem = nullptr;
    SoundPlayer* sound = nullptr;
    SettingsPanes* settingsPanes = nullptr;
    // The data file; empty means the user's file (LocalStore::defaultFilePath()).
    QString dataFile;
};

// The one coordinator between the camera, the posture engine, the history and the views. It
// decides when the camera runs or pauses, handles every measurement and the 1-second tick, and
// hands reminders on. It lives on the main thread; everything from other threads arrives as a
// queued call that holds it weakly.
//
// Its observable properties are the views' model: willChange() is emitted before any of them
// changes, so a subscriber that needs the new values defers its work to the next event-loop turn.
class PostureMonitor : public QObject {
    Q_OBJECT

  public:
    // Nothing seen for longer than this (or 3 intervals) is a camera failure.
    static constexpr double staleFrameMinimum = 15;
    // Least time between two throttled saves.
    static constexpr double saveThrottle = 15;
    // The tick's period.
    static constexpr double tickPeriod = 1;

    // Loads the data file, publishes the validated settings (which saves once), restores the
    // calibration of the current camera, installs the camera callbacks, reads the notification
    // and login status and subscribes to sleep and lock events. The camera stays off, and so
    // does the 1-second tick, which has nothing to do until monitoring is switched on.
    explicit PostureMonitor(MonitorDependencies dependencies, QObject* parent = nullptr);
    ~PostureMonitor() override;
    PostureMonitor(const PostureMonitor&) = delete;
    PostureMonitor& operator=(const PostureMonitor&) = delete;

    // --- Observable properties, in declaration order ---
    [[nodiscard]] DetectionState state() const { return state_; }
    [[nodiscard]] const std::set<QString>& pauseReasons() const { return pauseReasons_; }
    [[nodiscard]] bool isRunning() const { return isRunning_; }
    [[nodiscard]] bool cameraReady() const { return cameraReady_; }
    [[nodiscard]] bool permissionPending() const { return permissionPending_; }
    [[nodiscard]] bool poseVisible() const { return poseVisible_; }
    [[nodiscard]] const QString& detectionHint() const { return detectionHint_; }
    [[nodiscard]] bool cameraDenied() const { return cameraDenied_; }
    [[nodiscard]] const std::optional<QString>& cameraError() const { return cameraError_; }
    [[nodiscard]] const QString& notificationStatus() const { return notificationStatus_; }
    [[nodiscard]] double calibrationProgress() const { return calibrationProgress_; }
    [[nodiscard]] const std::vector<DailySummary>& days() const { return days_; }
    [[nodiscard]] const std::optional<QString>& storageError() const { return storageError_; }
    [[nodiscard]] bool onboardingComplete() const { return onboardingComplete_; }
    [[nodiscard]] bool isCalibrated() const { return isCalibrated_; }
    [[nodiscard]] bool loginEnabled() const { return loginEnabled_; }
    [[nodiscard]] const std::optional<QString>& loginError() const { return loginError_; }
    [[nodiscard]] const PostureSettings& settings() const { return settings_; }
    // Every assignment (also of an equal value) stores the validated copy, re-paces the camera
    // and saves; the property itself keeps the value as assigned.
    void setSettings(const PostureSettings& settings);

    // --- Derived values ---
    [[nodiscard]] bool canCalibrate() const;
    // The facts the status texts are made from.
    [[nodiscard]] MonitorStatus status() const;
    [[nodiscard]] QString statusTitle() const;
    [[nodiscard]] QString statusDetail() const;
    [[nodiscard]] QString statusSymbol() const;
    // Today's totals, or zeros under today's key when today has no entry yet.
    [[nodiscard]] DailySummary today() const;

    // The persisted record as it stands (read-only).
    [[nodiscard]] const LocalData& data() const { return data_; }

    // Shows a reminder as a notch alert; called only for reminders with notch alerts on.
    std::function<void()> onNudge;
    // Shows a sample notch alert; called only by previewNotchAlert().
    std::function<void()> onPreviewNudge;
    // Set when no island can be shown in this run: a reminder meant for the island then also
    // goes out as the desktop notification, whatever the notification setting says.
    bool notificationStandsInForIsland = false;

    // --- Operations (main thread) ---
    void start();
    void stop();
    void restoreSession();
    void toggleManualPause();
    void resumeFromPause();
    void recordInteraction();
    void beginCalibration();
    void cancelCalibration();
    void finishOnboarding();
    void shutdown();

    void clearHistory();
    void previewNotchAlert();
    void requestNotifications();
    void refreshNotificationStatus();
    // Each opens the desktop's settings pane; false when the desktop has none.
    bool openNotificationSettings();
    bool openCameraSettings();
    void setLoginEnabled(bool enabled);

    // The periodic step the 1-second timer runs; public so tests can drive it directly.
    void tick();
    // How far from its due time the tick may run along with a reading: half the camera's
    // cadence while the camera runs and delivers at least once a period, else 0.
    [[nodiscard]] double tickSlack() const;

  signals:
    // Sent before any observable property changes.
    void willChange();

  private:
    void receive(const PoseMeasurement& measurement, std::int64_t generation);
    // Runs the tick now, the next one due at `nextDue` (uptime).
    void runTick(double nextDue);
    // (Re)arms the wait for the due tick, or drops it while monitoring is off.
    void armTick();
    // A reading's wake-up also runs a tick that is due within the slack.
    void tickWithReading();
    void cameraStatus(const std::optional<QString>& error, const std::optional<QString>& id,
                      std::int64_t generation);
    void setPaused(const QString& reason, bool enabled);
    void reconcile();
    void save();
    void noteInteraction();
    void onAccessAnswer(bool granted);
    void onSystemEvent(SystemEvent event);
    void playReminderSound();
    void postReminderNotification();
    void restoreCalibration();
    void installCameraCallbacks();

    // What the camera is to do in the monitor's state: the one rule for its cadence and for
    // the word that a calibration runs.
    struct CameraPace {
        double interval;
        bool calibrating;
    };
    [[nodiscard]] CameraPace cameraPace() const;
    // Tells the camera its cadence and, when it changed, whether a calibration runs.
    void paceCamera();

    // Runs `work` on the main thread later, if the monitor `weak` points to still exists then.
    // Safe from any thread, given a copy of self_ taken on the main thread.
    static void postToMain(const QPointer<PostureMonitor>& weak,
                           std::function<void(PostureMonitor&)> work);

    // Announces, then applies, a change of an observable property.
    template <typename T, typename U>
    void publish(T& field, U&& value) {
        if (field == value) {
            return;
        }
        emit willChange();
        field = std::forward<U>(value);
    }

    MonitorDependencies deps_;
    // Made on the main thread; callbacks for other threads capture copies of it.
    QPointer<PostureMonitor> self_;

    // Observable properties.
    DetectionState state_ = DetectionState::needsCalibration;
    std::set<QString> pauseReasons_;
    bool isRunning_ = false;
    bool cameraReady_ = false;
    bool permissionPending_ = false;
    bool poseVisible_ = false;
    QString detectionHint_;
    bool cameraDenied_ = false;
    std::optional<QString> cameraError_;
    QString notificationStatus_;
    double calibrationProgress_ = 0;
    std::vector<DailySummary> days_;
    std::optional<QString> storageError_;
    bool onboardingComplete_ = false;
    bool isCalibrated_ = false;
    bool loginEnabled_ = false;
    std::optional<QString> loginError_;
    PostureSettings settings_;

    // Other fields.
    PostureEngine engine_;
    LocalData data_;
    LocalStore store_;
    std::int64_t generation_ = 0;
    std::optional<QString> cameraID_;
    // What the camera was last told about a calibration.
    bool cameraCalibrating_ = false;
    bool wanted_ = false;
    InputActivity activity_;
    HistoryCredit historyCredit_;
    // When the last accepted frame came and when the camera was last started, in seconds of
    // uptime: the stale-frame rule measures how long the camera has been silent, which a wall
    // clock set forward (or back) by a time sync must neither fake nor hide.
    std::optional<double> lastFrame_;
    std::optional<double> startedAt_;
    // The next tick's due time (uptime) and the wait that runs it if no reading does first;
    // neither while monitoring is off, when the tick has nothing to do.
    std::optional<double> tickDue_;
    std::optional<Scheduler::Token> tickWait_;
    std::vector<SystemEvents::Token> systemObservers_;
    WallTime lastSaved_;
    bool writesDisabled_ = false;
};

}  // namespace vertavo
