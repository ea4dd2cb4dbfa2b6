/*
 * Checks the rules behind the settings and history views with plain values, opening no window and
 * reading no file. The settings tests cover the offered choices, validation, the slider scale and
 * what each row shows; the history tests cover how stored day totals become a week, row texts and
 * a chart axis. Most tests walk a table of cases and compare the rule's answer with the expected
 * columns, so a new case is usually one more row. Moments and time zones are passed in, so no
 * result depends on the clock or zone of the machine. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "app/history_rules.h"
#include "app/settings_rules.h"

namespace vertavo {
namespace {

using namespace settings_rules;
using namespace history_rules;

// Reads the date and time as local to the given zone and returns whole seconds since the epoch.
// The same moment can therefore carry different dates: 23:30 UTC on 4 March is 08:30 on 5 March in
// Tokyo.
WallTime at(int year, int month, int day, int hour, int minute, const QTimeZone& zone) {
    return static_cast<double>(
        QDateTime(QDate(year, month, day), QTime(hour, minute), zone).toSecsSinceEpoch());
}

// Good and slouch are in seconds, nudges is a count. Nothing is checked here, so tests can pass
// negative or NaN totals to see how the rules treat them.
DailySummary day(const char* id, double good, double slouch, int nudges = 0) {
    DailySummary summary{QString::fromLatin1(id)};
    summary.goodSeconds = good;
    summary.slouchSeconds = slouch;
    summary.nudges = nudges;
    return summary;
}

// Keeps order and repeats, so one comparison of the result checks which days came back, how many,
// and in what sequence.
QStringList ids(const std::vector<DailySummary>& days) {
    QStringList result;
    for (const DailySummary& d : days) {
        result << d.id;
    }
    return result;
}

TEST(SettingsRules, PickersOfferExactlyTheDesignedValuesInOrder) {
    // Reduces the choices to pairs, so that a single comparison covers titles, values, order and
    // count. An extra or missing choice fails as surely as a wrong title.
    const auto titlesAndValues = [](const std::vector<Choice<double>>& choices) {
        std::vector<std::pair<QString, double>> list;
        list.reserve(choices.size());
        for (const auto& c : choices) {
            list.emplace_back(c.title, c.value);
        }
        return list;
    };
    EXPECT_EQ(titlesAndValues(sampleIntervalChoices()),
              (std::vector<std::pair<QString, double>>{{"0.5 seconds (quick)", 0.5},
                                                       {"1 second", 1},
                                                       {"2.5 seconds", 2.5},
                                                       {"5 seconds", 5},
                                                       {"10 seconds", 10}}));
    // The values are seconds whatever unit the title names: "30 minutes" goes with 1800. The order
    // matters too, since choiceIndex answers with a position in this list.
    EXPECT_EQ(titlesAndValues(nudgeCooldownChoices()),
              (std::vector<std::pair<QString, double>>{{"5 seconds", 5},
                                                       {"10 seconds", 10},
                                                       {"30 seconds", 30},
                                                       {"1 minute", 60},
                                                       {"90 seconds", 90},
                                                       {"3 minutes", 180},
                                                       {"5 minutes", 300},
                                                       {"10 minutes", 600},
                                                       {"30 minutes", 1800}}));
    // An assertion rather than an expectation, because the loop below indexes four entries and
    // would read past the end of a shorter list. The two arrays run in parallel: entry i of one
    // belongs to entry i of the other.
    ASSERT_EQ(appearanceChoices().size(), 4U);
    const QString titles[] = {"Liquid Glass", "Black", "White", "System"};
    const NotchAlertAppearance values[] = {NotchAlertAppearance::liquidGlass,
                                           NotchAlertAppearance::black, NotchAlertAppearance::white,
                                           NotchAlertAppearance::system};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(appearanceChoices()[i].title, titles[i]);
        EXPECT_EQ(appearanceChoices()[i].value, values[i]);
    }
}

TEST(SettingsRules, EveryOfferedValueSurvivesValidation) {
    // The comparison is exact. If validation moved an offered value even slightly, the stored
    // setting could no longer be matched to the choice the user made.
    for (const auto& choice : sampleIntervalChoices()) {
        PostureSettings s;
        s.sampleInterval = choice.value;
        EXPECT_EQ(s.validated().sampleInterval, choice.value) << choice.title.toStdString();
    }
    for (const auto& choice : nudgeCooldownChoices()) {
        PostureSettings s;
        s.nudgeCooldown = choice.value;
        EXPECT_EQ(s.validated().nudgeCooldown, choice.value) << choice.title.toStdString();
    }
    // Both ends are included. Each position must come back from its tolerance unchanged, which
    // needs rounding: hundredths are rarely exact in binary, and 0.29 * 100 comes out just below
    // 29, so cutting off the fraction would give 28.
    for (int position = toleranceSliderMinimum; position <= toleranceSliderMaximum; ++position) {
        PostureSettings s;
        s.slouchTolerance = toleranceFromSlider(position);
        EXPECT_EQ(s.validated().slouchTolerance, s.slouchTolerance) << position;
        EXPECT_EQ(sliderFromTolerance(s.slouchTolerance), position);
    }
    for (int threshold = thresholdMinimum; threshold <= thresholdMaximum; ++threshold) {
        PostureSettings s;
        s.consecutiveBadSamplesThreshold = threshold;
        EXPECT_EQ(s.validated().consecutiveBadSamplesThreshold, threshold);
    }
}

TEST(SettingsRules, SliderScaleAndUnmatchedPickerValues) {
    EXPECT_DOUBLE_EQ(toleranceFromSlider(10), 0.1);
    EXPECT_DOUBLE_EQ(toleranceFromSlider(30), 0.3);
    // Positions outside 10 to 30 are held to the nearer end, so 2 gives the tolerance of 10 and 99
    // that of 30.
    EXPECT_DOUBLE_EQ(toleranceFromSlider(2), 0.1);
    EXPECT_DOUBLE_EQ(toleranceFromSlider(99), 0.3);
    // Tolerances outside the range go to the nearer end, and those between two positions to the
    // nearest: 0.184 is 18.4 and gives 18, 0.186 gives 19. NaN has no nearest position and
    // converting it to an integer is undefined in C++, so it needs an answer of its own, 18.
    const struct {
        double tolerance;
        int position;
    } slider[] = {{0.18, 18},  {0.05, 10},  {0.5, 30},
                  {0.184, 18}, {0.186, 19}, {std::numeric_limits<double>::quiet_NaN(), 18}};
    for (const auto& c : slider) {
        EXPECT_EQ(sliderFromTolerance(c.tolerance), c.position) << c.tolerance;
    }
    // A hand-edited interval of 3 s matches no option.
    EXPECT_EQ(choiceIndex(sampleIntervalChoices(), 3.0), -1);
    // Indexes count from 0, so 2.5 seconds, the third choice, is 2, and the last of the nine
    // cooldowns is 8.
    EXPECT_EQ(choiceIndex(sampleIntervalChoices(), 2.5), 2);
    EXPECT_EQ(choiceIndex(nudgeCooldownChoices(), 1800.0), 8);
}

TEST(SettingsRules, MasterToggleAndNotificationStatusLine) {
    // The rows are the four combinations of the two flags. The dependents column follows reminders
    // alone and the statusLine column follows system alone, so neither rule may look at the other
    // flag.
    const struct {
        bool reminders;
        bool system;
        bool dependents;
        bool statusLine;
    } cases[] = {{true, false, true, false},
                 {false, false, false, false},
                 {true, true, true, true},
                 // The stored value decides, whatever the master toggle.
                 {false, true, false, true}};
    for (const auto& c : cases) {
        PostureSettings s;
        s.notificationsEnabled = c.reminders;
        s.systemNotificationsEnabled = c.system;
        EXPECT_EQ(dependentRemindersEnabled(s), c.dependents);
        EXPECT_EQ(showsNotificationStatus(s), c.statusLine);
    }
}

TEST(SettingsRules, NotificationButtonDependsOnTheStatusTextAlone) {
    // The text is matched exactly, with case: "not requested" is treated like any other text and
    // leads to the system settings, as does an empty one. The row that hides the button still
    // expects a title and an action, so a caller has to ask showsNotificationButton whether to
    // show it.
    const struct {
        QString status;
        QString title;
        NotificationAction action;
        bool shown;
    } cases[] = {
        {"Not requested", "Allow notifications", NotificationAction::requestNotifications, true},
        {"Allowed", "System settings", NotificationAction::openNotificationSettings, true},
        // No service runs: settings cannot fix that, so no button is offered.
        {"No notification service is running", "System settings",
         NotificationAction::openNotificationSettings, false},
        {"", "System settings", NotificationAction::openNotificationSettings, true},
        {"not requested", "System settings", NotificationAction::openNotificationSettings, true},
    };
    for (const auto& c : cases) {
        const NotificationButton button = notificationButton(c.status);
        EXPECT_EQ(button.title, c.title) << c.status.toStdString();
        EXPECT_EQ(button.action, c.action) << c.status.toStdString();
        EXPECT_EQ(showsNotificationButton(c.status), c.shown) << c.status.toStdString();
    }
}

TEST(SettingsRules, CalibrationRow) {
    // Progress shows only while the state is calibrating and the camera runs. It is then capped at
    // 1, so 1.7 becomes 1.0, and recalibrating is disabled even though canCalibrate is true. In
    // the other rows the button follows canCalibrate and the progress is 0, whatever was passed
    // in: the failed calibration brings 0.5 and shows 0.
    const struct {
        DetectionState state;
        bool running;
        double progress;
        bool canCalibrate;
        bool showsProgress;
        double shownProgress;
        bool recalibrateEnabled;
    } cases[] = {
        {DetectionState::calibrating, true, 0.35, true, true, 0.35, false},
        {DetectionState::calibrating, true, 1.7, true, true, 1.0, false},
        // Calibrating while the camera is not running: the button, by canCalibrate.
        {DetectionState::calibrating, false, 0.35, false, false, 0, false},
        {DetectionState::calibrating, false, 0.35, true, false, 0, true},
        {DetectionState::good, true, 0, true, false, 0, true},
        {DetectionState::needsCalibration, false, 0, false, false, 0, false},
        {DetectionState::calibrationFailed, true, 0.5, true, false, 0, true},
    };
    for (const auto& c : cases) {
        const CalibrationRow row = calibrationRow(c.state, c.running, c.progress, c.canCalibrate);
        EXPECT_EQ(row.showsProgress, c.showsProgress) << name(c.state);
        EXPECT_DOUBLE_EQ(row.progress, c.shownProgress) << name(c.state);
        EXPECT_EQ(row.recalibrateEnabled, c.recalibrateEnabled) << name(c.state);
    }
}

TEST(SettingsRules, StorageSentenceShowsTheHomeFolderAsTilde) {
    // A trailing slash on either path makes no difference to the result. With the root as home
    // folder the path stays whole, since nearly every absolute path would otherwise begin with a
    // tilde.
    const struct {
        const char* folder;
        const char* home;
        const char* shown;
    } cases[] = {
        {"/home/ana/.local/share/Orvanta", "/home/ana", "~/.local/share/Orvanta"},
        {"/home/ana/.local/share/Orvanta/", "/home/ana/", "~/.local/share/Orvanta"},
        // A folder beside the home folder with the same prefix is not inside it.
        {"/home/anabel/data/Orvanta", "/home/ana", "/home/anabel/data/Orvanta"},
        {"/srv/data/Orvanta", "/", "/srv/data/Orvanta"},
    };
    for (const auto& c : cases) {
        const StorageText text = storageText(c.folder, c.home);
        // The sentence comes in three parts with no spaces at the joins, so whoever puts them
        // together has to add the spacing around the folder.
        EXPECT_EQ(text.before,
                  "Only your settings, calibration ratio, camera identifier, and daily totals are "
                  "saved in");
        EXPECT_EQ(text.folder, c.shown);
        EXPECT_EQ(text.after, "Clearing history removes the daily totals.");
    }
}

TEST(HistoryRules, WeekIsTheLastSevenCalendarDaysOldestFirst) {
    const QTimeZone utc = QTimeZone::utc();
    // The first and last entries lie just outside the week that ends on 5 March: one is too old,
    // the other is dated after the given moment. Neither may appear in the result.
    const std::vector<DailySummary> stored = {
        day("2025-02-20", 50, 5), day("2025-03-01", 120, 60, 2), day("2025-03-05", 30, 0, 1),
        day("2025-03-06", 999, 0)};
    // The function needs its namespace here, because the variable of the same name is already in
    // scope inside its own initializer and hides it.
    const std::vector<DailySummary> week =
        history_rules::week(stored, at(2025, 3, 5, 12, 0, utc), utc);
    EXPECT_EQ(ids(week), QStringList({"2025-02-27", "2025-02-28", "2025-03-01", "2025-03-02",
                                      "2025-03-03", "2025-03-04", "2025-03-05"}));
    // The whole summary is compared, so both totals and the reminder count must arrive unchanged.
    // Position 2 is 1 March because February 2025 ends on the 28th.
    EXPECT_EQ(week[2], day("2025-03-01", 120, 60, 2));
    EXPECT_EQ(week[6], day("2025-03-05", 30, 0, 1));
    // A day without a summary is a zero summary under its key.
    EXPECT_EQ(week[3], DailySummary("2025-03-02"));
    // The first summary with a key wins when a hand-edited file repeats one.
    const std::vector<DailySummary> twice = {day("2025-03-05", 1, 0), day("2025-03-05", 2, 0)};
    EXPECT_EQ(history_rules::week(twice, at(2025, 3, 5, 12, 0, utc), utc)[6].goodSeconds, 1);
}

TEST(HistoryRules, WeekFollowsTheLocalCalendarAcrossZonesAndClockChanges) {
    const QTimeZone tokyo("Asia/Tokyo");
    const QTimeZone berlin("Europe/Berlin");
    // The zones come from the time zone data available to Qt. If either is missing the test stops
    // here, as the dates below would mean nothing.
    ASSERT_TRUE(tokyo.isValid() && berlin.isValid());
    // 23:30 UTC on 4 March is already 5 March in Tokyo.
    const WallTime lateUtc = at(2025, 3, 4, 23, 30, QTimeZone::utc());
    EXPECT_EQ(history_rules::week({}, lateUtc, tokyo).back().id, "2025-03-05");
    EXPECT_EQ(history_rules::week({}, lateUtc, QTimeZone::utc()).back().id, "2025-03-04");
    // Just after midnight following the spring change (30 March 2025 has 23 hours): seven
    // distinct calendar days, none skipped or doubled.
    const std::vector<DailySummary> week =
        history_rules::week({}, at(2025, 3, 31, 0, 10, berlin), berlin);
    // Stepping back in blocks of 24 hours would fail here: 24 hours before 00:10 on 31 March is
    // 23:10 on 29 March, and 30 March would be lost. The days have to be counted on the calendar.
    EXPECT_EQ(ids(week), QStringList({"2025-03-25", "2025-03-26", "2025-03-27", "2025-03-28",
                                      "2025-03-29", "2025-03-30", "2025-03-31"}));
    // A day ago falls in the hour the spring change skips: still that day, not a gap.
    EXPECT_EQ(ids(history_rules::week({}, at(2025, 3, 31, 2, 30, berlin), berlin)),
              QStringList({"2025-03-25", "2025-03-26", "2025-03-27", "2025-03-28", "2025-03-29",
                           "2025-03-30", "2025-03-31"}));
    // Across a year boundary.
    EXPECT_EQ(history_rules::week({}, at(2025, 1, 2, 9, 0, berlin), berlin).front().id,
              "2024-12-27");
    // A moment no calendar can place gives no days rather than garbage.
    EXPECT_TRUE(history_rules::week({}, std::numeric_limits<double>::quiet_NaN(), berlin).empty());
}

TEST(HistoryRules, EmptyStateLooksAtEveryRetainedDay) {
    // Time decides, not reminders: three reminders without a second of readings still count as
    // empty. One second in an old month is enough to end the empty state, even outside the week
    // shown. Totals of 5 and -5 cancel out to empty, while NaN does not equal zero and so counts
    // as not empty.
    const struct {
        std::vector<DailySummary> days;
        bool empty;
    } cases[] = {
        {{}, true},
        {{day("2025-03-01", 0, 0, 3), day("2025-03-02", 0, 0)}, true},
        {{day("2024-12-01", 0, 1), day("2025-03-02", 0, 0)}, false},
        {{day("2025-03-02", std::numeric_limits<double>::quiet_NaN(), 0)}, false},
        {{day("2025-03-02", 5, -5)}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showsEmptyState(c.days), c.empty) << ids(c.days).join(',').toStdString();
    }
}

TEST(HistoryRules, RowTextsAndBarValues) {
    // The share is good time over good plus slouched time, rounded to a whole percent: 120 of 180
    // seconds is 66.7 and gives 67, and 1 of 8 is 12.5 and goes up to 13. A day without time has
    // nothing to divide by and gets words instead, unlike a day of slouching only, which is a real
    // 0%.
    const struct {
        DailySummary day;
        QString upright;
        QString reminders;
    } cases[] = {
        {day("2025-03-05", 120, 60, 0), "67% upright", "0 reminders"},
        {day("2025-03-05", 1, 1, 1), "50% upright", "1 reminder"},
        {day("2025-03-05", 0, 5, 12), "0% upright", "12 reminders"},
        {day("2025-03-05", 1, 7, 2), "13% upright", "2 reminders"},
        {DailySummary("2025-03-05"), "No readings", "0 reminders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uprightText(c.day), c.upright);
        EXPECT_EQ(remindersText(c.day), c.reminders);
    }
    // Only exactly 1 takes the singular, so 0 and -1 both take the plural.
    EXPECT_EQ(countText(1, "reading", "readings"), "1 reading");
    EXPECT_EQ(countText(0, "reading", "readings"), "0 readings");
    EXPECT_EQ(countText(-1, "reading", "readings"), "-1 readings");
    // The category is the day's key without its year, and a year with a leading zero is cut the
    // same way.
    EXPECT_EQ(chartCategory("2025-03-05"), "03-05");
    EXPECT_EQ(chartCategory("0987-12-31"), "12-31");
    // Seconds become minutes without rounding, and NaN becomes 0 so that the chart gets a number
    // it can draw.
    EXPECT_DOUBLE_EQ(chartMinutes(90), 1.5);
    EXPECT_DOUBLE_EQ(chartMinutes(1), 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(chartMinutes(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(HistoryRules, MinutesAxisHoldsEveryStackAsDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Days are given in seconds, the axis in minutes. The tallest single stack counts, not the sum
    // of the days: 600 + 300 seconds is 15 minutes, and the second day adds nothing. 1800 + 420 is
    // 37 minutes and goes up to 40. The axis spans at least 10 minutes, also with negative totals:
    // -3 to 1 minutes becomes -4 to 8.
    const struct {
        const char* name;
        std::vector<DailySummary> week;
        // In every row both ends are whole multiples of the step, and 0 lies on the axis, so bars
        // have their base line and the marks meet both ends.
        double lowest;
        double highest;
        double step;
    } cases[] = {
        {"no time", {DailySummary("2025-03-04"), DailySummary("2025-03-05")}, 0, 10, 2},
        // Right after a clear: half a second must not draw a full-height bar.
        {"half a second", {day("2025-03-05", 0.5, 0)}, 0, 10, 2},
        {"just under the least span", {day("2025-03-05", 540, 59)}, 0, 10, 2},
        {"tallest day", {day("2025-03-04", 600, 300), day("2025-03-05", 120, 60)}, 0, 15, 5},
        {"rounded up to a step", {day("2025-03-05", 1800, 420)}, 0, 40, 10},
        {"two hours", {day("2025-03-05", 6000, 1200)}, 0, 150, 50},
        // A negative total piles below 0; the other bar still rises from 0 to its full height.
        {"negative upright", {day("2025-03-05", -600, 1200)}, -10, 20, 10},
        {"negative both", {day("2025-03-04", -60, -120), day("2025-03-05", 60, 0)}, -4, 8, 2},
        {"not a number", {day("2025-03-05", nan, 120)}, 0, 10, 2},
        {"infinite", {day("2025-03-05", inf, 120)}, 0, 10, 2},
    };
    for (const auto& c : cases) {
        const ChartScale scale = chartScale(c.week);
        EXPECT_DOUBLE_EQ(scale.lowest, c.lowest) << c.name;
        EXPECT_DOUBLE_EQ(scale.highest, c.highest) << c.name;
        EXPECT_DOUBLE_EQ(scale.step, c.step) << c.name;
    }
}

}  // namespace
}  // namespace vertavo
