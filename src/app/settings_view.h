#pragma once

#include <QWidget>
#include <functional>

#include "core/posture_settings.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabBar;

namespace vertavo {

class Clock;
class HistoryView;
class PostureMonitor;

namespace form {
class Caption;
class Stepper;
class SwitchButton;
}  // namespace form

// The settings window's content: the "Settings", "History" and "Privacy" tabs. Everything it
// shows is read from the monitor, redrawn once per event-loop turn after the monitor announces
// a change; every control either writes a copy of the settings with one field changed or calls
// one monitor operation.
class SettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsView(PostureMonitor& monitor, QWidget* parent = nullptr);

    // The clock that decides which seven days the History tab shows (the system clock unless
    // set).
    void setClock(const Clock& clock);

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QWidget* buildSettingsTab();
    QWidget* buildPrivacyTab();
    void buildTabBar();
    void applyTint();

    void scheduleRefresh();
    void refresh();
    // Writes the current settings with `edit` applied.
    void change(const std::function<void(PostureSettings&)>& edit);
    void showClearConfirmation();
    void pressNotificationButton();

    PostureMonitor& monitor_;
    bool refreshPending_ = false;
    // True while the clear-history confirmation is shown.
    bool confirmClear_ = false;

    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    HistoryView* history_ = nullptr;
    QLabel* privacySymbol_ = nullptr;

    QSlider* tolerance_ = nullptr;
    QLabel* thresholdNumber_ = nullptr;
    form::Stepper* threshold_ = nullptr;
    QComboBox* interval_ = nullptr;
    form::SwitchButton* idlePause_ = nullptr;
    form::SwitchButton* reminders_ = nullptr;
    form::SwitchButton* notchAlerts_ = nullptr;
    QComboBox* appearance_ = nullptr;
    form::SwitchButton* systemNotifications_ = nullptr;
    form::SwitchButton* sound_ = nullptr;
    QWidget* cooldownRow_ = nullptr;
    QComboBox* cooldown_ = nullptr;
    QWidget* statusLine_ = nullptr;
    QLabel* notificationStatus_ = nullptr;
    QPushButton* notificationButton_ = nullptr;
    form::Caption* noNotificationSettings_ = nullptr;
    QWidget* focusNote_ = nullptr;
    form::SwitchButton* login_ = nullptr;
    form::Caption* loginError_ = nullptr;
    QWidget* progressBlock_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* recalibrate_ = nullptr;
};

}  // namespace vertavo
