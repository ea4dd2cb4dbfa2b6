/*
 * Checks how time stamps become day keys and how recorded seconds and nudges add up into the
 * per-day list. The record tests build a LocalData, feed it through record() and read the result
 * back from data.days. A call that counts also puts that list in id order and trims it to the 90
 * greatest ids. This works on plain strings because a zero-padded year-month-day key sorts the
 * same way as its date. Zones are passed explicitly so that results do not depend on the machine,
 * except in the one test that changes TZ for the whole process and then restores it.
 */
#include <gtest/gtest.h>
#include <QDateTime>
#include <cmath>
#include <ctime>
#include <limits>

#include "store/daily_summary.h"
#include "store/local_data.h"

namespace vertavo {
namespace {

const QTimeZone utc = QTimeZone::utc();

// Seconds since 1970 of a UTC date and time.
WallTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return static_cast<WallTime>(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second), utc).toSecsSinceEpoch());
}

// at() defaults to noon and UTC has no clock changes, so steps of 86400 seconds land at noon of
// successive days. Index 0 gives 2025-01-01, index 30 gives 2025-01-31 and index 90 gives
// 2025-04-01.
QString keyOfDay(int index) {  // consecutive days from 2025-01-01
    return DailySummary::dayKey(at(2025, 1, 1) + index * 86400.0, utc);
}

TEST(DayKey, FormatsTheDateInTheGivenZone) {
    EXPECT_EQ(DailySummary::dayKey(at(2025, 3, 5), utc), "2025-03-05");
    // The year is padded to four digits; without the zero, "987-…" would sort after "2025-…" as a
    // string.
    EXPECT_EQ(DailySummary::dayKey(at(987, 6, 7), utc), "0987-06-07");
    EXPECT_EQ(DailySummary::dayKey(at(2025, 3, 5, 0, 0, 0), utc),
              DailySummary::dayKey(at(2025, 3, 5, 23, 59, 59), utc));
    // 23:30 UTC is already the next day three hours east, still the same day three hours west.
    const WallTime lateEvening = at(2025, 3, 5, 23, 30);
    // QTimeZone takes its offset in seconds east of UTC, so 23:30 becomes 02:30 on the 6th here
    // and 20:30 on the 5th below.
    EXPECT_EQ(DailySummary::dayKey(lateEvening, QTimeZone(3 * 3600)), "2025-03-06");
    EXPECT_EQ(DailySummary::dayKey(lateEvening, QTimeZone(-3 * 3600)), "2025-03-05");
    // A fraction before midnight belongs to the earlier day.
    EXPECT_EQ(DailySummary::dayKey(at(2025, 3, 6, 0, 0, 0) - 0.25, utc), "2025-03-05");
    // Times before 1970 must round down: cutting -0.5 towards zero would give second 0 and the key
    // 1970-01-01.
    EXPECT_EQ(DailySummary::dayKey(-0.5, utc), "1969-12-31");
}

// The default is the user's local zone, here set through TZ as a user would.
TEST(DayKey, DefaultsToTheLocalZone) {
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, which lets the restore below tell the two apart.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Pacific/Kiritimati");  // UTC+14 all year
    // tzset makes the C library read TZ again, so it is needed after the change and again after
    // the restore.
    tzset();
    const QString key = DailySummary::dayKey(at(2025, 3, 5, 12));
    LocalData data;
    data.record(DetectionState::good, 1, false, at(2025, 3, 5, 12));
    // TZ is put back before the checks, because a failing ASSERT returns at once and would leave
    // the changed zone to later tests.
    if (previous.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", previous);
    }
    tzset();
    EXPECT_EQ(key, "2025-03-06");
    ASSERT_EQ(data.days.size(), 1u);
    EXPECT_EQ(data.days[0].id, "2025-03-06");
}

TEST(DayKey, NonsenseTimeStampsStillGiveAKey) {
    // None of these values fits a 64-bit integer, and C++ leaves such a conversion undefined, so
    // they need handling before any cast.
    for (double date : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300}) {
        EXPECT_FALSE(DailySummary::dayKey(date, utc).isEmpty());
    }
}

TEST(DailySummary, UprightPercentRoundsHalvesAwayFromZero) {
    struct Case {
        double good, slouch;
        std::optional<int> percent;
    };
    // The share is good / (good + slouch). 1 and 7 give 12.5, which becomes 13 where rounding
    // halves to even would give 12. Of the damaged totals, -1 and 2 give -100 percent and 3 and -1
    // give 150, so both need clamping. In the last row the sum nearly cancels out, and the ratio
    // is far too large for an int unless it is clamped first.
    const Case cases[] = {
        {0, 0, std::nullopt},
        {1, 2, 33},
        {2, 1, 67},
        {1, 7, 13},
        {0, 5, 0},
        {5, 0, 100},
        {1, 1, 50},
        {7, 1, 88},
        // Damaged totals read from a file stay a share between 0 and 100.
        {-1, 2, 0},
        {3, -1, 100},
        {1e308, -1e308 + 1e292, 100},
    };
    for (const Case& c : cases) {
        DailySummary day(QStringLiteral("2025-01-01"));
        day.goodSeconds = c.good;
        day.slouchSeconds = c.slouch;
        EXPECT_EQ(day.uprightPercent(), c.percent) << c.good << " / " << c.slouch;
    }
}

TEST(LocalDataRecord, StatesThatAreNotPostureCreditNothing) {
    for (DetectionState state :
         {DetectionState::noPerson, DetectionState::calibrating, DetectionState::needsCalibration,
          DetectionState::calibrationFailed}) {
        LocalData data;
        // Valid seconds and a nudge are passed on purpose: such a state must not even create an
        // empty entry for the day.
        data.record(state, 3, true, at(2025, 3, 5), utc);
        EXPECT_TRUE(data.days.empty()) << name(state);
    }
}

TEST(LocalDataRecord, CreditsAreCappedAndNonsenseCreditsZero) {
    struct Case {
        double seconds, credited;
    };
    // Ten seconds is the most one call can credit. Infinity is not capped to 10 but credits 0,
    // like NaN and negative amounts. A call that credits 0 still creates the day's entry.
    const Case cases[] = {{25, 10},
                          {10, 10},
                          {0.5, 0.5},
                          {0, 0},
                          {-3, 0},
                          {std::numeric_limits<double>::infinity(), 0},
                          {-std::numeric_limits<double>::infinity(), 0},
                          {std::nan(""), 0}};
    for (const Case& c : cases) {
        LocalData data;
        data.record(DetectionState::good, c.seconds, false, at(2025, 3, 5), utc);
        ASSERT_EQ(data.days.size(), 1u) << c.seconds;
        EXPECT_EQ(data.days[0].id, "2025-03-05");
        EXPECT_EQ(data.days[0].goodSeconds, c.credited) << c.seconds;
        EXPECT_EQ(data.days[0].slouchSeconds, 0);
        EXPECT_EQ(data.days[0].nudges, 0);
    }
}

TEST(LocalDataRecord, GoodAndSlouchingGoToTheirTotalsWithNudges) {
    LocalData data;
    data.record(DetectionState::slouching, 2, true, at(2025, 3, 5, 9), utc);
    // A nudge counts whatever the posture of its call, so the two true flags give 2 although one
    // comes with good posture.
    data.record(DetectionState::good, 1.5, true, at(2025, 3, 5, 10), utc);
    data.record(DetectionState::good, 0.5, false, at(2025, 3, 5, 11), utc);
    ASSERT_EQ(data.days.size(), 1u);
    EXPECT_EQ(data.days[0].goodSeconds, 2);
    EXPECT_EQ(data.days[0].slouchSeconds, 2);
    EXPECT_EQ(data.days[0].nudges, 2);
}

TEST(LocalDataRecord, TheWholeAmountGoesToTheDayOfTheFrame) {
    LocalData data;
    data.record(DetectionState::good, 1, false, at(2025, 3, 5, 23, 59, 59), utc);
    // The three seconds reach back before midnight, yet they are not split between the days.
    data.record(DetectionState::good, 3, false, at(2025, 3, 6, 0, 0, 2), utc);
    ASSERT_EQ(data.days.size(), 2u);
    EXPECT_EQ(data.days[1].id, "2025-03-06");
    EXPECT_EQ(data.days[1].goodSeconds, 3);
}

TEST(LocalDataRecord, KeepsTheNinetyGreatestKeysInOrder) {
    LocalData data;
    for (int i = 0; i < 90; ++i) {
        data.record(DetectionState::good, 1, false, at(2025, 1, 1) + i * 86400.0, utc);
    }
    ASSERT_EQ(data.days.size(), 90u);
    // Day 90 is the 91st key, so day 0 drops out and the list starts at day 1, 2025-01-02.
    data.record(DetectionState::good, 1, false, at(2025, 1, 1) + 90 * 86400.0, utc);
    ASSERT_EQ(data.days.size(), 90u);
    EXPECT_EQ(data.days.front().id, keyOfDay(1));
    EXPECT_EQ(data.days.back().id, keyOfDay(90));

    // The clock set back: an older day's entry is new, but the later keys win the trim.
    data.record(DetectionState::good, 1, false, at(2024, 6, 1), utc);
    EXPECT_EQ(data.days.size(), 90u);
    EXPECT_EQ(data.days.front().id, keyOfDay(1));
    EXPECT_EQ(std::count_if(data.days.begin(), data.days.end(),
                            [](const DailySummary& d) { return d.id == "2024-06-01"; }),
              0);
}

TEST(LocalDataRecord, AKeyAfterTodaySurvivesInPreferenceToOlderOnes) {
    LocalData data;
    // This key takes one of the 90 places, leaving 89 for the recorded days: day 0 is lost and
    // days 1 to 89 stay.
    data.days.emplace_back(QStringLiteral("2099-01-01"));  // written while the clock was ahead
    for (int i = 0; i < 90; ++i) {
        data.record(DetectionState::good, 1, false, at(2025, 1, 1) + i * 86400.0, utc);
    }
    ASSERT_EQ(data.days.size(), 90u);
    EXPECT_EQ(data.days.back().id, "2099-01-01");
    EXPECT_EQ(data.days.front().id, keyOfDay(1));
}

TEST(LocalDataRecord, ALoadedListIsRepairedOnlyByTheNextCountedCall) {
    LocalData data;
    for (int i = 119; i >= 0; --i) {  // 120 entries, newest first
        data.days.emplace_back(keyOfDay(i));
    }
    const auto loaded = data.days;
    data.record(DetectionState::noPerson, 1, false, at(2025, 1, 1), utc);
    EXPECT_EQ(data.days, loaded);

    // This day is already in the list as day 0, so nothing is added. Sorting and trimming 120
    // entries to the greatest 90 leaves days 30 to 119, and the entry just credited is itself
    // dropped.
    data.record(DetectionState::good, 1, false, at(2025, 1, 1), utc);
    ASSERT_EQ(data.days.size(), 90u);
    EXPECT_EQ(data.days.front().id, keyOfDay(30));
    EXPECT_EQ(data.days.back().id, keyOfDay(119));
    EXPECT_TRUE(std::is_sorted(data.days.begin(), data.days.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
}

TEST(LocalDataRecord, DuplicateKeysCreditTheFirstAndKeepTheirOrder) {
    LocalData data;
    DailySummary first(QStringLiteral("2025-03-05"));
    first.nudges = 1;
    DailySummary second(QStringLiteral("2025-03-05"));
    second.nudges = 2;
    // The list is out of order on purpose, and the nudge counts 1 and 2 mark which duplicate is
    // which. The sort must be stable for the first one to stay in front.
    data.days = {DailySummary(QStringLiteral("2025-03-09")), first, second};
    data.record(DetectionState::good, 4, false, at(2025, 3, 5), utc);
    ASSERT_EQ(data.days.size(), 3u);
    EXPECT_EQ(data.days[0].nudges, 1);
    EXPECT_EQ(data.days[0].goodSeconds, 4);
    EXPECT_EQ(data.days[1].nudges, 2);
    EXPECT_EQ(data.days[2].id, "2025-03-09");
}

TEST(LocalDataRecord, NudgeCountSaturatesInsteadOfOverflowing) {
    LocalData data;
    DailySummary day(QStringLiteral("2025-03-05"));
    // Adding one to the greatest int would be signed overflow, which is undefined, so the count
    // has to stop here.
    day.nudges = std::numeric_limits<int>::max();
    data.days = {day};
    data.record(DetectionState::slouching, 1, true, at(2025, 3, 5), utc);
    EXPECT_EQ(data.days[0].nudges, std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace vertavo
