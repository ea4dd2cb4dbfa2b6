/*
 * Drives the settings window with simulated clicks, keys and wheel turns, and compares what its
 * widgets show with the monitor's settings and with the stored data. The fixture holds one window
 * over one monitor, on a clock set to a known noon so that the week in the history is predictable.
 * A test first seeds data or sets the fakes, then calls open(), then finds widgets by object name
 * and acts on them. Changes run both ways: from a widget to the monitor and the stored data, and
 * from monitor->setSettings() back to the widgets. The helpers flush after they act, and a test
 * that changes the monitor directly flushes before it reads the widgets. The window has to go
 * before the monitor it was built over.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTreeWidget>
#include <QValueAxis>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/form_widgets.h"
#include "app/history_chart.h"
#include "app/history_view.h"
#include "app/settings_view.h"
#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"
#include "platform/scoped_env.h"

namespace vertavo::testing {
namespace {

// 5 March 2025 at noon, local time: the week is 02-27 … 03-05 in any zone.
WallTime marchFifthNoon() {
    // The date and time are read in the system's zone and turned into seconds since the epoch, so
    // the local date is 5 March wherever the tests run, and noon stays well clear of both
    // midnights.
    return static_cast<double>(
        QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::systemTimeZone()).toSecsSinceEpoch());
}

// Builds one day's totals, both in seconds: day("2025-02-27", 120, 60, 3) is two minutes upright,
// one slouching and three reminders. The id is the ISO date by which the history places the day.
DailySummary day(const char* id, double good, double slouch, int nudges = 0) {
    DailySummary summary{QString::fromLatin1(id)};
    summary.goodSeconds = good;
    summary.slouchSeconds = slouch;
    summary.nudges = nudges;
    return summary;
}

// Adds the window and the helpers that act on it to the monitor fixture. The helpers other than
// open() and confirmation() expect open() to have run, and confirmation() needs the window too,
// since all of them read through view.
class SettingsViewTest : public MonitorTest {
  public:
    // The base set-up comes first and the wall clock is then moved, before a test makes a monitor,
    // so that monitor and window start from the same date.
    void SetUp() override {
        MonitorTest::SetUp();
        clock.setWall(marchFifthNoon());
    }
    // The window goes before the base tears down, because it was built over the monitor and must
    // not outlive it.
    void TearDown() override {
        view.reset();
        MonitorTest::TearDown();
    }

    // The window over the monitor as it stands, shown and drawn.
    SettingsView& open() {
        // A monitor that a test already made is kept, with the state it has reached. Otherwise it
        // is made here, so seeded data and fake statuses must be in place before open().
        if (!monitor) {
            make();
        }
        view = std::make_unique<SettingsView>(*monitor);
        // Set before show(), so that the first drawing already uses the test's date and not the
        // real one.
        view->setClock(clock);
        view->show();
        // Lets pending work finish, so the caller can read widgets at once.
        flush();
        return *view;
    }

    // Looks a widget up by type and object name, at any depth in the window. A wrong name or a
    // wrong type both give null.
    template <typename T>
    T* find(const char* name) const {
        T* widget = view->findChild<T*>(QString::fromLatin1(name));
        // An EXPECT and not an ASSERT, since the fatal form can only be used in a function that
        // returns void. The test therefore goes on after a miss, and callers that would use the
        // pointer can assert on it themselves.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Presses at the centre of the widget through the normal event path, so a disabled widget does
    // not react, which the master toggle test relies on.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        flush();
    }
    // The key goes straight to the given widget, so the tests need not give it the focus first.
    void key(QWidget* widget, Qt::Key k) {
        QTest::keyClick(widget, k);
        flush();
    }
    // Shown in the window, whichever tab is selected.
    bool shown(const char* name) const {
        // A widget that does not exist counts as not shown, but find() also records a failure, so
        // a misspelt name cannot pass for a hidden widget.
        QWidget* widget = find<QWidget>(name);
        return widget != nullptr && widget->isVisibleTo(view.get());
    }
    void selectTab(int index) {
        find<QTabBar>("settingsTabs")->setCurrentIndex(index);
        flush();
    }
    // Does not go through find(), because null is a valid answer here: it means that no question
    // is open, and the clearing test waits for exactly that.
    QDialog* confirmation() const {
        return view->findChild<QDialog*>(QStringLiteral("clearHistoryConfirmation"));
    }

    // Null until open() is called. A further open() replaces the window with a new one.
    std::unique_ptr<SettingsView> view;
};

// What is left of the button's width after its text must cover the padding on both sides. The
// highlight is read from the popup list of the picker, not from the picker itself.
TEST_F(SettingsViewTest, ButtonsHaveRoomBesideTheirTextsAndPickersHighlightInTheAccent) {
    open();
    for (const char* name : {"previewNotchAlert", "recalibrate"}) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->width() - button->fontMetrics().horizontalAdvance(button->text()),
                  2 * form::Button::sidePadding)
            << name;
    }
    auto* interval = find<QComboBox>("sampleInterval");
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->view()->palette().color(QPalette::Active, QPalette::Highlight),
              QColor(58, 97, 223));
}

// The folder name has 120 letters so that the whole path cannot fit. The label must then shorten
// only what it draws: its tooltip keeps the full path and path() keeps the whole path with the
// home folder written as ~.
TEST_F(SettingsViewTest, PrivacyTabShowsTheDataFolderOnOneLineElidedInTheMiddle) {
    const QString folder = QDir::homePath() + QStringLiteral("/") + QString(120, QLatin1Char('d')) +
                           QStringLiteral("/share");
    // Set before open(), so that the window is built with this folder, and put in a local variable
    // so that it holds until the end of the test.
    const ScopedEnv data("XDG_DATA_HOME", folder.toLocal8Bit());
    open();
    // The label is measured below, so its tab is selected first and laid out at its real width.
    selectTab(2);
    auto* path = find<form::PathLabel>("dataFolder");
    ASSERT_NE(path, nullptr);
    const QString full = folder + QStringLiteral("/Orvanta");
    EXPECT_EQ(path->toolTip(), full);
    EXPECT_EQ(path->path(), QStringLiteral("~/") + QString(120, QLatin1Char('d')) +
                                QStringLiteral("/share/Orvanta"));
    // One line, within the tab, the start and the end of the path kept.
    EXPECT_LE(path->height(), path->fontMetrics().height() + 2);
    // The label's right edge is mapped to window coordinates, since its own x() would be relative
    // to its parent only.
    EXPECT_LE(path->mapTo(view.get(), QPoint(path->width(), 0)).x(), view->width());
    EXPECT_TRUE(path->text().startsWith(QStringLiteral("~/dd"))) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("/share/Orvanta")))
        << path->text().toStdString();
    // U+2026 is the single ellipsis character. With the start and the end checked above, it has to
    // lie among the repeated letters.
    EXPECT_TRUE(path->text().contains(QChar(0x2026))) << path->text().toStdString();
    EXPECT_EQ(find<QWidget>("storageText")->findChildren<form::Caption*>().size(), 2);
}

// The tab bar and the stacked pages are separate widgets, so the test checks that a change of
// index in the one brings up the matching page in the other.
TEST_F(SettingsViewTest, TabsInOrderWithTheFirstSelected) {
    open();
    auto* tabs = find<QTabBar>("settingsTabs");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Settings");
    EXPECT_EQ(tabs->tabText(1), "History");
    EXPECT_EQ(tabs->tabText(2), "Privacy");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    auto* pages = find<QStackedWidget>("settingsPages");
    selectTab(2);
    EXPECT_EQ(pages->currentWidget(), find<QWidget>("privacyTab"));
    // Leaves a tab other than the first selected, so that index 0 after the reopening shows a real
    // reset.
    selectTab(1);
    EXPECT_EQ(pages->currentWidget(), find<QWidget>("historyTab"));
    // No tab selection outlives a closing: the next opening starts on the first tab.
    view->hide();
    view->show();
    flush();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(pages->currentWidget(), find<QWidget>("settingsTab"));
}

// The titles and values are parallel lists: the option at row i must write values[i]. For
// nudgeCooldown, row 3 reads "1 minute" and stores 60.
TEST_F(SettingsViewTest, EachPickerOffersItsValuesAndWritesThePickedOne) {
    open();
    const struct {
        const char* name;
        QStringList titles;
        std::vector<double> values;
        // A pointer to member lets one loop check different fields: settings().*p.field reads
        // sampleInterval in the first row and nudgeCooldown in the second.
        double PostureSettings::*field;
    } pickers[] = {
        {"sampleInterval",
         {"0.5 seconds (quick)", "1 second", "2.5 seconds", "5 seconds", "10 seconds"},
         {0.5, 1, 2.5, 5, 10},
         &PostureSettings::sampleInterval},
        {"nudgeCooldown",
         {"5 seconds", "10 seconds", "30 seconds", "1 minute", "90 seconds", "3 minutes",
          "5 minutes", "10 minutes", "30 minutes"},
         {5, 10, 30, 60, 90, 180, 300, 600, 1800},
         &PostureSettings::nudgeCooldown},
    };
    for (const auto& p : pickers) {
        auto* box = find<QComboBox>(p.name);
        QStringList titles;
        for (int i = 0; i < box->count(); ++i) {
            titles << box->itemText(i);
        }
        EXPECT_EQ(titles, p.titles) << p.name;
        // Home picks the first option; each Down the next, as the user would.
        key(box, Qt::Key_Home);
        // Home has already picked row 0, so Down is pressed from the second value on. The picked
        // value must reach the monitor, the stored data and the picker's own index at each step.
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            if (i > 0) {
                key(box, Qt::Key_Down);
            }
            EXPECT_EQ(monitor->settings().*p.field, p.values[i]) << p.name << " " << i;
            EXPECT_EQ(stored().settings.*p.field, p.values[i]) << p.name << " " << i;
            EXPECT_EQ(box->currentIndex(), static_cast<int>(i));
        }
    }
    auto* appearance = find<QComboBox>("notchAlertAppearance");
    ASSERT_EQ(appearance->count(), 4);
    EXPECT_EQ(appearance->itemText(0), "Liquid Glass");
    // The picker starts on "System", so the Home key below makes a real change to the first
    // option.
    EXPECT_EQ(appearance->currentText(), "System");
    key(appearance, Qt::Key_Home);
    EXPECT_EQ(stored().settings.notchAlertAppearance, NotchAlertAppearance::liquidGlass);
    key(appearance, Qt::Key_Down);
    EXPECT_EQ(monitor->settings().notchAlertAppearance, NotchAlertAppearance::black);
    EXPECT_EQ(stored().settings.notchAlertAppearance, NotchAlertAppearance::black);
}

// Keeps a wheel turn meant for scrolling the page from changing a setting by accident. The first
// two turns must do nothing, and the third, the same turn on a focused picker, must move it by one
// option.
TEST_F(SettingsViewTest, TheWheelChangesAPickerOnlyWhileItHasFocus) {
    open();
    view->activateWindow();
    // hasFocus() is true only in the active window, so the assertion on the focus below could fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* box = find<QComboBox>("nudgeCooldown");
    auto* slider = find<QSlider>("slouchTolerance");
    const auto wheel = [&](QWidget* target) {
        // An angle of -120 is one notch towards the user, which in a picker means the next option.
        // The event is sent to the target itself, so the result does not depend on where the real
        // pointer is.
        const QPointF at = target->rect().center();
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
        flush();
    };
    wheel(box);
    wheel(slider);
    // Both are the values the window opened with: 90 seconds and 0.18.
    EXPECT_EQ(stored().settings.nudgeCooldown, 90);
    EXPECT_DOUBLE_EQ(stored().settings.slouchTolerance, 0.18);
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    wheel(box);
    // One notch on from "90 seconds" in the list of options is "3 minutes", stored as 180.
    EXPECT_EQ(box->currentText(), "3 minutes");
    EXPECT_EQ(stored().settings.nudgeCooldown, 180);
}

// A stored value that is not among the options leaves the picker with no selection. The window
// must not round it to a near option or write one back.
TEST_F(SettingsViewTest, PickersShowTheStoredValueAndLeaveAnUnmatchedOneAlone) {
    LocalData data;
    data.settings.sampleInterval = 3;  // hand-edited: no option
    data.settings.nudgeCooldown = 600;
    seed(data);
    open();
    EXPECT_EQ(find<QComboBox>("sampleInterval")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("nudgeCooldown")->currentText(), "10 minutes");
    // Other edits keep the unmatched value as stored.
    click(find<QWidget>("soundEnabled"));
    // The click on the sound toggle stored the settings anew, and the 3 had to come through that
    // unchanged.
    EXPECT_EQ(stored().settings.sampleInterval, 3);
    EXPECT_TRUE(stored().settings.soundEnabled);
}

// The slider works in whole hundredths: position 18 stands for 0.18. Its range is 10 to 30, so End
// gives 0.3, Home gives 0.1 and a further step outwards changes nothing.
TEST_F(SettingsViewTest, ToleranceSliderStaysInRangeInHundredths) {
    open();
    auto* slider = find<QSlider>("slouchTolerance");
    EXPECT_EQ(slider->accessibleName(), "Slouch tolerance");
    EXPECT_EQ(slider->value(), 18);
    key(slider, Qt::Key_End);
    EXPECT_DOUBLE_EQ(monitor->settings().slouchTolerance, 0.3);
    EXPECT_DOUBLE_EQ(stored().settings.slouchTolerance, 0.3);
    key(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(stored().settings.slouchTolerance, 0.3);
    key(slider, Qt::Key_Home);
    key(slider, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(stored().settings.slouchTolerance, 0.1);
    // One step up from the lower end goes from 10 to 11, so the stored value is 0.11.
    key(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(monitor->settings().slouchTolerance, 0.11);
    EXPECT_DOUBLE_EQ(stored().settings.slouchTolerance, 0.11);
}

TEST_F(SettingsViewTest, AnOpenSliderDragIsNotMovedByARedraw) {
    open();
    auto* slider = find<QSlider>("slouchTolerance");
    // Marks the slider as held, as in a drag by the mouse, without moving it.
    slider->setSliderDown(true);
    PostureSettings other = monitor->settings();
    other.slouchTolerance = 0.25;
    monitor->setSettings(other);
    flush();
    // The monitor already has 0.25, but the handle stays at 18 while it is held, since a redraw
    // would pull it from under the user's hand.
    EXPECT_EQ(slider->value(), 18);
    slider->setSliderDown(false);
    // The settings are the same as before. The call is made again for the redraw it brings, which
    // may now move the released handle to 25.
    monitor->setSettings(other);
    flush();
    EXPECT_EQ(slider->value(), 25);
}

// The settings and the history are changed while the window is hidden, so showing it must bring
// the toggle, the picker and the history page up to date without a new window.
TEST_F(SettingsViewTest, ReopeningShowsWhatChangedWhileClosed) {
    LocalData data = calibratedData();
    data.days = {day("2025-03-05", 60, 0)};
    seed(data);
    open();
    // Hidden and not destroyed: the same widgets are read again after show().
    view->hide();
    PostureSettings other = monitor->settings();
    other.soundEnabled = true;
    other.nudgeCooldown = 1800;
    monitor->setSettings(other);
    monitor->clearHistory();
    flush();
    view->show();
    flush();
    EXPECT_TRUE(find<QAbstractButton>("soundEnabled")->isChecked());
    EXPECT_EQ(find<QComboBox>("nudgeCooldown")->currentText(), "30 minutes");
    EXPECT_EQ(find<QStackedWidget>("historyContent")->currentWidget(),
              find<QWidget>("historyEmptyState"));
    EXPECT_FALSE(find<QWidget>("clearHistory")->isEnabled());
}

// The range is 2 to 10, and the button that would leave it is disabled at each end. Eight clicks
// lead from 2 to 10.
TEST_F(SettingsViewTest, StepperStopsAtTwoAndTenAndTheNumberFollowsTheStoredValue) {
    open();
    auto* stepper = find<QWidget>("consecutiveBadSamplesThreshold");
    EXPECT_EQ(stepper->accessibleName(), "Consecutive readings before confirmation");
    auto* number = find<QLabel>("confirmAfterNumber");
    // Looked up within the stepper, as these short names say nothing about which control they
    // belong to.
    auto* increase = stepper->findChild<QAbstractButton*>(QStringLiteral("increase"));
    auto* decrease = stepper->findChild<QAbstractButton*>(QStringLiteral("decrease"));
    ASSERT_TRUE(increase != nullptr && decrease != nullptr);
    EXPECT_EQ(number->text(), "2");
    EXPECT_FALSE(decrease->isEnabled());
    for (int expected = 3; expected <= 10; ++expected) {
        click(increase);
        EXPECT_EQ(stored().settings.consecutiveBadSamplesThreshold, expected);
        EXPECT_EQ(number->text(), QString::number(expected));
    }
    EXPECT_FALSE(increase->isEnabled());
    // The keys go to the stepper itself and not to its buttons, so the upper limit must hold here
    // as well: Up leaves 10 and Down then gives 9.
    key(stepper, Qt::Key_Up);
    EXPECT_EQ(monitor->settings().consecutiveBadSamplesThreshold, 10);
    key(stepper, Qt::Key_Down);
    EXPECT_EQ(stored().settings.consecutiveBadSamplesThreshold, 9);
    EXPECT_EQ(number->text(), "9");
    // A change from elsewhere shows too.
    PostureSettings other = monitor->settings();
    other.consecutiveBadSamplesThreshold = 4;
    monitor->setSettings(other);
    flush();
    EXPECT_EQ(number->text(), "4");
}

// Each toggle must start at the monitor's value and, after one click, show the opposite in the
// monitor, the stored data and the widget. Reading the old value first keeps the test free of the
// defaults.
TEST_F(SettingsViewTest, EachToggleFlipsItsFieldAndTheFile) {
    open();
    const struct {
        const char* name;
        const char* text;
        bool PostureSettings::*field;
    } toggles[] = {
        {"idlePauseEnabled", "Pause after 5 minutes away", &PostureSettings::idlePauseEnabled},
        {"notchAlertsEnabled", "Animated notch alerts", &PostureSettings::notchAlertsEnabled},
        {"systemNotificationsEnabled", "Also send desktop notifications",
         &PostureSettings::systemNotificationsEnabled},
        {"soundEnabled", "Play a sound", &PostureSettings::soundEnabled},
        {"notificationsEnabled", "Gentle posture reminders",
         &PostureSettings::notificationsEnabled},
    };
    for (const auto& t : toggles) {
        auto* toggle = find<QAbstractButton>(t.name);
        EXPECT_EQ(toggle->text(), t.text);
        const bool before = monitor->settings().*t.field;
        EXPECT_EQ(toggle->isChecked(), before) << t.name;
        click(toggle);
        EXPECT_EQ(monitor->settings().*t.field, !before) << t.name;
        EXPECT_EQ(stored().settings.*t.field, !before) << t.name;
        EXPECT_EQ(toggle->isChecked(), !before) << t.name;
    }
}

// The master toggle only disables its dependents. Their values stay in the store, so turning it on
// again brings back the sound and the 300 seconds as they were.
TEST_F(SettingsViewTest, MasterToggleDisablesExactlyTheFourDependentsAndKeepsTheirValues) {
    LocalData data;
    data.settings.soundEnabled = true;
    data.settings.nudgeCooldown = 300;
    seed(data);
    open();
    const char* dependents[] = {"notchAlertsEnabled", "systemNotificationsEnabled", "soundEnabled",
                                "nudgeCooldown"};
    // The master toggle is one of these: if it disabled itself, the reminders could not be turned
    // on again.
    const char* independents[] = {"notificationsEnabled", "notchAlertAppearance",
                                  "previewNotchAlert"};
    for (const char* name : dependents) {
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
    }
    click(find<QWidget>("notificationsEnabled"));
    ASSERT_FALSE(stored().settings.notificationsEnabled);
    for (const char* name : dependents) {
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    }
    for (const char* name : independents) {
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
    }
    // A disabled control cannot be changed; the ones left enabled still work.
    click(find<QWidget>("soundEnabled"));
    // The value was true before the click, so still true means that the disabled toggle ignored
    // it.
    EXPECT_TRUE(stored().settings.soundEnabled);
    int previews = 0;
    monitor->onPreviewNudge = [&] { ++previews; };
    click(find<QWidget>("previewNotchAlert"));
    EXPECT_EQ(previews, 1);
    key(find<QComboBox>("notchAlertAppearance"), Qt::Key_Home);
    EXPECT_EQ(stored().settings.notchAlertAppearance, NotchAlertAppearance::liquidGlass);

    click(find<QWidget>("notificationsEnabled"));
    for (const char* name : dependents) {
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(find<QAbstractButton>("soundEnabled")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>("notchAlertsEnabled")->isChecked());
    EXPECT_EQ(find<QComboBox>("nudgeCooldown")->currentText(), "5 minutes");
    EXPECT_EQ(stored().settings.nudgeCooldown, 300);
}

// Walks one window through the statuses in order: not requested, allowed, allowed on a desktop
// without settings, and denied. The button changes its task with the status, from making the
// request to opening the system's settings.
TEST_F(SettingsViewTest, NotificationStatusLineFollowsTheSystemToggleAndItsButtonTheStatus) {
    notifier.status = NotificationAuthorizationStatus::notDetermined;
    LocalData data;
    data.settings.notificationsEnabled = false;
    seed(data);
    open();
    EXPECT_FALSE(shown("notificationStatusLine"));
    EXPECT_FALSE(shown("focusNote"));

    // Turned on from elsewhere while the master toggle is off: the stored value decides.
    PostureSettings on = monitor->settings();
    on.systemNotificationsEnabled = true;
    monitor->setSettings(on);
    flush();
    ASSERT_TRUE(shown("notificationStatusLine"));
    EXPECT_TRUE(shown("focusNote"));
    EXPECT_EQ(find<QLabel>("focusNote")->text(),
              "Do Not Disturb controls desktop banners. Notch alerts use your reminder "
              "preferences above.");
    EXPECT_EQ(find<QLabel>("notificationStatus")->text(), "Notifications: Not requested");
    auto* button = find<QPushButton>("notificationButton");
    EXPECT_EQ(button->text(), "Allow notifications");

    // The user allows in the request the button makes.
    notifier.status = NotificationAuthorizationStatus::authorized;
    // The fake already holds the answer, so the status read after the request is "Allowed" and the
    // button changes its text.
    click(button);
    EXPECT_EQ(notifier.requests, 1);
    EXPECT_EQ(find<QLabel>("notificationStatus")->text(), "Notifications: Allowed");
    EXPECT_EQ(button->text(), "System settings");
    click(button);
    EXPECT_EQ(panes.notificationOpened, 1);
    // Still one: the second click opened the settings and did not ask again.
    EXPECT_EQ(notifier.requests, 1);
    EXPECT_FALSE(shown("noNotificationSettings"));

    // A desktop without notification settings: one line says so beside the button.
    panes.hasPanes = false;
    click(button);
    // The attempt is made and counted even though there is nothing to open. The line beside the
    // button is the answer to its failure.
    EXPECT_EQ(panes.notificationOpened, 2);
    ASSERT_TRUE(shown("noNotificationSettings"));
    EXPECT_EQ(find<QLabel>("noNotificationSettings")->text(),
              "This desktop has no notification settings to open.");
    // Checks that the line is centred on the button's height: with a button of 32 pixels and a
    // label of 18, it starts 7 pixels below the button's top.
    EXPECT_EQ(
        find<QLabel>("noNotificationSettings")->y(),
        button->y() + (button->height() - find<QLabel>("noNotificationSettings")->height()) / 2);

    // No notification service at all: no button, since settings cannot fix that.
    notifier.status = NotificationAuthorizationStatus::denied;
    // Changing the fake alone tells the monitor nothing, so it is asked to read the status again.
    monitor->refreshNotificationStatus();
    flush();
    EXPECT_EQ(find<QLabel>("notificationStatus")->text(),
              "Notifications: No notification service is running");
    EXPECT_FALSE(button->isVisibleTo(view.get()));
}

// Opening the window is itself a sign that the user is back. The pause must end by that alone,
// without another tick.
TEST_F(SettingsViewTest, ShowingTheWindowEndsAnIdlePauseAndRereadsTheNotificationStatus) {
    notifier.status = NotificationAuthorizationStatus::notDetermined;
    running();
    // 400 seconds is beyond the 5 minutes after which the user counts as away. The clock moves by
    // the same amount, and the tick then notices the pause.
    idle.idle = 400;
    clock.advance(400);
    monitor->tick();
    flush();
    ASSERT_EQ(monitor->pauseReasons().count(pause_reason::away), 1U);
    notifier.status = NotificationAuthorizationStatus::authorized;
    // running() has already made the monitor, so open() only puts a window over it and the pause
    // is still there to be ended.
    open();
    EXPECT_EQ(monitor->pauseReasons().count(pause_reason::away), 0U);
    EXPECT_EQ(monitor->notificationStatus(), "Allowed");
}

// The row shows either the button or the progress block, never both in the states checked here.
// The button also needs a running monitor to be enabled.
TEST_F(SettingsViewTest, CalibrationRowFollowsStateAndRunning) {
    make();
    open();
    // Not running: the button, disabled.
    EXPECT_TRUE(shown("recalibrate"));
    EXPECT_FALSE(shown("calibrationProgressBlock"));
    EXPECT_FALSE(find<QWidget>("recalibrate")->isEnabled());

    monitor->start();
    reportStarted();
    ASSERT_TRUE(monitor->canCalibrate());
    EXPECT_TRUE(find<QWidget>("recalibrate")->isEnabled());
    click(find<QWidget>("recalibrate"));
    ASSERT_EQ(monitor->state(), DetectionState::calibrating);
    EXPECT_TRUE(shown("calibrationProgressBlock"));
    EXPECT_FALSE(shown("recalibrate"));
    auto* bar = find<QProgressBar>("calibrationProgress");
    EXPECT_EQ(bar->accessibleName(), "Learning your upright position\u2026");
    for (int i = 0; i < 5; ++i) {
        sample(1.0);
    }
    ASSERT_GT(monitor->calibrationProgress(), 0);
    // The bar's value is compared as a share of its maximum, so the test does not fix the bar's
    // own scale. The cast avoids an integer division, which would give 0 until the bar is full.
    EXPECT_NEAR(static_cast<double>(bar->value()) / bar->maximum(), monitor->calibrationProgress(),
                0.001);
    click(find<QWidget>("cancelCalibration"));
    EXPECT_NE(monitor->state(), DetectionState::calibrating);
    EXPECT_TRUE(shown("recalibrate"));
    EXPECT_FALSE(shown("calibrationProgressBlock"));
}

// The toggle follows the reported login status and not the click. A failed change must leave it
// where the system is, with the reason shown under it.
TEST_F(SettingsViewTest, LoginToggleShowsWhatTheMonitorReportsAndItsError) {
    open();
    auto* toggle = find<QAbstractButton>("launchAtLogin");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(shown("loginError"));
    click(toggle);
    EXPECT_EQ(login.current, LoginItemStatus::enabled);
    EXPECT_TRUE(monitor->loginEnabled());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(stored().settings == monitor->data().settings);

    // Unregistering fails: the toggle shows the unchanged position and the reason.
    login.failure = "The autostart folder is not writable.";
    click(toggle);
    // The click asked for off, the fake refused, and so the toggle has to be on again.
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(shown("loginError"));
    auto* error = find<QLabel>("loginError");
    EXPECT_EQ(error->text(), "The autostart folder is not writable.");
    EXPECT_EQ(error->palette().color(QPalette::WindowText), form::warningColor(view->palette()));
    // The same failure again still leaves the toggle as reported; a reason that looks like
    // markup is shown as written.
    login.failure = "Cannot write <b>autostart</b>";
    click(toggle);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(error->text(), "Cannot write <b>autostart</b>");
    // With the label's default format, text that looks like markup would be drawn in bold and its
    // tags lost, so a message from the system needs plain text.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);

    // With no failure set, the next click goes through and must also take the old reason away.
    login.failure.reset();
    click(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(shown("loginError"));
}

// Asks three times in one window: Cancel, Escape, then the confirming button. Only the last may
// remove the days, and even that keeps the calibration.
TEST_F(SettingsViewTest, ClearHistoryAsksFirstAndCancelLosesNothing) {
    LocalData data = calibratedData();
    data.days = {day("2025-03-04", 120, 60, 2), day("2025-03-05", 30, 0)};
    seed(data);
    open();
    selectTab(1);
    auto* clear = find<QPushButton>("clearHistory");
    EXPECT_EQ(clear->text(), "Clear history\u2026");
    ASSERT_TRUE(clear->isEnabled());

    click(clear);
    QDialog* box = confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    auto* title = box->findChild<QLabel*>(QStringLiteral("clearHistoryTitle"));
    auto* message = box->findChild<QLabel*>(QStringLiteral("clearHistoryMessage"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(title->text(), "Clear all posture history?");
    EXPECT_EQ(message->text(),
              "This removes daily totals from this computer. Settings and calibration are kept.");
    // Sized to its texts: the question whole on one line, asked once; the note in two lines at
    // most; no warning icon.
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    EXPECT_LE(message->height(), 2 * message->fontMetrics().lineSpacing() + 2);
    EXPECT_NE(box->windowTitle(), title->text());
    // A warning icon would be a label with a pixmap, so no label in the dialog may have one.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        EXPECT_TRUE(label->pixmap().isNull()) << label->objectName().toStdString();
    }
    EXPECT_TRUE(box->rect().contains(
        box->findChild<QPushButton*>(QStringLiteral("confirmClearHistory"))->geometry()));
    auto* cancel = box->findChild<QPushButton*>(QStringLiteral("cancelClearHistory"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    click(cancel);
    // Waits until the dialog is no longer a child of the window, not only hidden, because a
    // leftover one would be found by the next confirmation() call. The wait handles events
    // meanwhile and gives up after two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmation() == nullptr; }, 2000));
    EXPECT_EQ(monitor->days().size(), 2U);
    EXPECT_EQ(stored().days, data.days);

    // Escape is a cancel too.
    click(clear);
    ASSERT_NE(confirmation(), nullptr);
    key(confirmation(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmation() == nullptr; }, 2000));
    EXPECT_EQ(stored().days, data.days);

    click(clear);
    auto* confirm = confirmation()->findChild<QPushButton*>(QStringLiteral("confirmClearHistory"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Clear history");
    click(confirm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmation() == nullptr; }, 2000));
    EXPECT_TRUE(monitor->days().empty());
    EXPECT_TRUE(stored().days.empty());
    EXPECT_TRUE(stored().calibration.has_value());
    // The tab switches to the empty state at once.
    EXPECT_TRUE(shown("historyEmptyState"));
    EXPECT_FALSE(clear->isEnabled());
}

// The totals come in seconds and are drawn in minutes, one bar for each of the seven days up to
// today, with zero for a day without data. The day on 02-20 lies outside the week and must not
// appear.
TEST_F(SettingsViewTest, ChartStacksTheWeekInMinutesWithTodayAtTheRight) {
    LocalData data = calibratedData();
    data.days = {day("2025-02-20", 600, 0, 9),  // older than the week
                 day("2025-02-27", 120, 60, 3), day("2025-03-01", 90, 0, 0),
                 day("2025-03-05", 1, 1, 12)};
    seed(data);
    open();
    // Qt Charts is loaded with the chart, when the tab is first shown.
    EXPECT_EQ(view->findChild<QChartView*>(), nullptr);
    selectTab(1);
    EXPECT_TRUE(shown("historyChart"));
    EXPECT_FALSE(shown("historyEmptyState"));
    QChart* chart = find<QChartView>("historyChart")->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto* series = qobject_cast<QStackedBarSeries*>(chart->series().first());
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->count(), 2);
    QBarSet* upright = series->barSets().at(0);
    QBarSet* slouching = series->barSets().at(1);
    EXPECT_EQ(upright->label(), "Upright");
    EXPECT_EQ(slouching->label(), "Slouching");
    // Compares colour channels and not exact colours, so a shade may change as long as the hue
    // stays recognisable.
    EXPECT_GT(upright->color().green(), upright->color().red());     // teal
    EXPECT_GT(slouching->color().red(), slouching->color().blue());  // orange
    ASSERT_EQ(upright->count(), 7);
    ASSERT_EQ(slouching->count(), 7);
    // Index 0 is 02-27 and index 6 is 03-05. The 120 seconds on 02-27 give 2 minutes, the 90 on
    // 03-01 give 1.5 at index 2, and the single second of today gives 1/60.
    const double uprightMinutes[] = {2, 0, 1.5, 0, 0, 0, 1.0 / 60};
    const double slouchMinutes[] = {1, 0, 0, 0, 0, 0, 1.0 / 60};
    for (int i = 0; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(upright->at(i), uprightMinutes[i]) << i;
        EXPECT_DOUBLE_EQ(slouching->at(i), slouchMinutes[i]) << i;
    }
    const auto horizontal = chart->axes(Qt::Horizontal);
    ASSERT_EQ(horizontal.size(), 1);
    auto* days = qobject_cast<QBarCategoryAxis*>(horizontal.first());
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->categories(),
              QStringList({"02-27", "02-28", "03-01", "03-02", "03-03", "03-04", "03-05"}));
    EXPECT_FALSE(days->isGridLineVisible());
    const auto vertical = chart->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    EXPECT_EQ(vertical.first()->titleText(), "Minutes");
    // Three minutes on the tallest day: the axis still spans its least 10 minutes, in steps of 2.
    auto* minutes = qobject_cast<QValueAxis*>(vertical.first());
    ASSERT_NE(minutes, nullptr);
    EXPECT_DOUBLE_EQ(minutes->min(), 0);
    EXPECT_DOUBLE_EQ(minutes->max(), 10);
    EXPECT_EQ(minutes->tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(minutes->tickInterval(), 2);

    // The next day the week moves on at the next drawing.
    clock.advance(24 * 3600);
    sample(std::nullopt);
    // The settings are unchanged. Setting them asks for the redraw in which the window notices the
    // new date.
    monitor->setSettings(monitor->settings());
    flush();
    // Reads the axis found before the redraw, so the categories must be updated on the same axis
    // object, not on a new one.
    EXPECT_EQ(days->categories().front(), "02-28");
    EXPECT_EQ(days->categories().back(), "03-06");
}

// Uses a HistoryView on its own, pointed at a folder that has no usable chart module. The tab must
// give the reason in place of the chart and still list the week.
TEST_F(SettingsViewTest, WithoutItsChartModuleTheHistoryTabSaysSoAndListsTheWeek) {
    const struct {
        const char* name;
        bool file;  // a file that is no library in the module's place
        const char* reason;
    } cases[] = {
        {"missing", false, "The chart cannot be shown: the history chart is not installed ("},
        {"not a library", true, "The chart cannot be shown: the history chart cannot be loaded: "},
    };
    LocalData data = calibratedData();
    data.days = {day("2025-03-01", 90, 30, 2)};
    seed(data);
    make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the view, so the view is destroyed first and the folder is removed only
        // after it.
        QTemporaryDir modules;
        ASSERT_TRUE(modules.isValid());
        const std::filesystem::path folder = modules.path().toStdString();
        if (c.file) {
            // The stream is a temporary, so the file is written and closed at the end of this
            // statement, before the view looks for the module.
            std::ofstream(folder / kHistoryChartModuleName) << "not a module";
        }
        HistoryView history(*monitor, clock, nullptr, folder);
        history.show();
        flush();
        // There is no settings window in this test, so find() and shown() cannot be used and the
        // view is searched directly.
        auto* note = history.findChild<QLabel*>(QStringLiteral("historyChartMissing"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisibleTo(&history));
        EXPECT_TRUE(note->text().startsWith(QString::fromLatin1(c.reason)))
            << note->text().toStdString();
        EXPECT_TRUE(note->text().contains(QString::fromLatin1(kHistoryChartModuleName)));
        EXPECT_EQ(history.findChild<QChartView*>(), nullptr);
        // The rest of the tab works without it.
        auto* list = history.findChild<QTreeWidget*>(QStringLiteral("historyDays"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 7);
        // The list runs from the newest day down, so row 4 is 03-01: 90 of 120 seconds upright is
        // 75%.
        EXPECT_EQ(list->topLevelItem(4)->text(1), "75% upright");
    }
}

// A row stands for each day of the week, also those without data. The share is rounded: 120 of 180
// seconds gives 67%. A day with only slouching reads "0% upright", which differs from "No
// readings", and a single reminder takes the singular.
TEST_F(SettingsViewTest, DayListIsNewestFirstWithItsTexts) {
    LocalData data = calibratedData();
    data.days = {day("2025-02-27", 120, 60, 3), day("2025-03-01", 0, 5, 1),
                 day("2025-03-05", 1, 1, 12)};
    seed(data);
    open();
    selectTab(1);
    auto* list = find<QTreeWidget>("historyDays");
    ASSERT_EQ(list->topLevelItemCount(), 7);
    const QStringList expected[] = {
        {"2025-03-05", "50% upright", "12 reminders"}, {"2025-03-04", "No readings", "0 reminders"},
        {"2025-03-03", "No readings", "0 reminders"},  {"2025-03-02", "No readings", "0 reminders"},
        {"2025-03-01", "0% upright", "1 reminder"},    {"2025-02-28", "No readings", "0 reminders"},
        {"2025-02-27", "67% upright", "3 reminders"},
    };
    for (int row = 0; row < 7; ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(QStringList({item->text(0), item->text(1), item->text(2)}), expected[row]) << row;
    }
}

// Two separate rules: the empty state depends on tracked time in any retained day, while the clear
// button needs only a retained day. Two days with no seconds therefore show the empty state, yet
// can be cleared.
TEST_F(SettingsViewTest, EmptyStateRuleOverAllRetainedDays) {
    const struct {
        std::vector<DailySummary> days;
        // Whether the empty state is expected in place of the chart.
        bool empty;
        bool clearEnabled;
    } cases[] = {
        {{}, true, false},
        {{day("2025-03-04", 0, 0, 2), day("2025-03-05", 0, 0)}, true, true},
        // Tracked only long ago: the chart, with seven empty days.
        {{day("2024-12-01", 300, 0, 1)}, false, true},
    };
    for (const auto& c : cases) {
        LocalData data = calibratedData();
        data.days = c.days;
        seed(data);
        make();
        open();
        selectTab(1);
        EXPECT_EQ(shown("historyEmptyState"), c.empty) << c.days.size();
        EXPECT_EQ(shown("historyChart"), !c.empty) << c.days.size();
        EXPECT_EQ(find<QWidget>("clearHistory")->isEnabled(), c.clearEnabled) << c.days.size();
        if (!c.empty) {
            auto* list = find<QTreeWidget>("historyDays");
            ASSERT_EQ(list->topLevelItemCount(), 7);
            for (int row = 0; row < 7; ++row) {
                EXPECT_EQ(list->topLevelItem(row)->text(1), "No readings");
                EXPECT_EQ(list->topLevelItem(row)->text(2), "0 reminders");
            }
        }
        // Each case starts from its own stored data, so both objects are dropped, the window first
        // as it was built over the monitor.
        view.reset();
        monitor.reset();
        flush();
    }
}

// Secondary texts have a colour worked out from the palette, so it must be worked out again when
// the palette changes. Otherwise a dark grey would stay on the dark background.
TEST_F(SettingsViewTest, SecondaryTextsFollowASwitchToADarkPalette) {
    open();
    QLabel* note = nullptr;
    // The label is found by its text, and its colour before the switch is kept for comparison.
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text() == "More sensitive") {
            note = label;
        }
    }
    ASSERT_NE(note, nullptr);
    const QColor light = note->palette().color(QPalette::WindowText);
    QPalette dark = view->palette();
    dark.setColor(QPalette::Window, QColor(40, 42, 46));
    dark.setColor(QPalette::WindowText, QColor(232, 232, 235));
    view->setPalette(dark);
    flush();
    const QColor now = note->palette().color(QPalette::WindowText);
    EXPECT_NE(now, light);
    EXPECT_EQ(now, form::secondaryColor(dark));
    // Light text on the dark window: a lightness above 0.5 rules out a colour that changed but
    // stayed dark.
    EXPECT_GT(now.lightnessF(), 0.5);
    // The accent still tints the controls.
    EXPECT_EQ(find<QSlider>("slouchTolerance")->palette().color(QPalette::Highlight),
              QColor(58, 97, 223));
}

// Gathers the text of the labels and buttons in the window and looks for words that belong to
// other systems.
TEST_F(SettingsViewTest, NoTextSpeaksOfAnotherPlatform) {
    open();
    QStringList texts;
    // findChildren() also returns hidden widgets, so the tabs that are not selected are searched
    // as well.
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    ASSERT_FALSE(texts.isEmpty());
    // Shows that the search reached the window's real texts, so that finding none of the words
    // below means something.
    EXPECT_TRUE(texts.contains("Vertavo 1.0 \u00b7 Linux desktop"));
    for (const QString& text : texts) {
        for (const char* word : {"Mac", "Apple", "menu bar", "Application Support"}) {
            EXPECT_FALSE(text.contains(QLatin1String(word))) << text.toStdString();
        }
    }
}

}  // namespace
}  // namespace vertavo::testing
