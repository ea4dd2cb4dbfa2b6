// A week of use through the real monitor, checked against what the script fed it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <ostream>

#include "monitor/simulated_week.h"
#include "store/local_store.h"

namespace vertavo::testing {
namespace {

struct WeekCase {
    const char* name;
    const char* zone;  // nullptr: the machine's own zone
    int year;
    int month;
    int day;  // a Thursday
    // Hours of the week's Sunday in this zone: 23 when the clocks spring forward, 25 when they
    // fall back.
    double sundayHours;
};

void PrintTo(const WeekCase& c, std::ostream* out) {
    *out << c.name;
}

class SimulatedWeekTest : public ::testing::TestWithParam<WeekCase> {};

std::vector<QString> keysOf(const std::vector<DailySummary>& days) {
    std::vector<QString> keys;
    keys.reserve(days.size());
    for (const DailySummary& day : days) {
        keys.push_back(day.id);
    }
    return keys;
}

void expectSameDays(const std::vector<DailySummary>& actual,
                    const std::vector<DailySummary>& expected) {
    ASSERT_EQ(keysOf(actual), keysOf(expected));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(actual[i].id.toStdString());
        EXPECT_NEAR(actual[i].goodSeconds, expected[i].goodSeconds, 1e-6);
        EXPECT_NEAR(actual[i].slouchSeconds, expected[i].slouchSeconds, 1e-6);
        EXPECT_EQ(actual[i].nudges, expected[i].nudges);
    }
}

std::vector<DailySummary> valuesOf(const std::map<QString, DailySummary>& days) {
    std::vector<DailySummary> values;
    values.reserve(days.size());
    for (const auto& [key, day] : days) {
        values.push_back(day);
    }
    return values;
}

TEST_P(SimulatedWeekTest, EveryDayHoldsWhatTheScriptFed) {
    const WeekCase& c = GetParam();
    std::optional<ZoneOverride> zone;
    if (c.zone != nullptr) {
        zone.emplace(c.zone);
    }
    // The zone really changes its clocks on the week's Sunday.
    const WallTime sunday = localTime(c.year, c.month, c.day + 3, 0, 0);
    ASSERT_EQ(localTime(c.year, c.month, c.day + 4, 0, 0) - sunday, c.sundayHours * 3600)
        << "the zone's rules are missing (tzdata)";

    const std::unique_ptr<QTemporaryDir> dir = makeScratchFolder();
    ASSERT_TRUE(dir->isValid());
    const QString file = dir->filePath(QStringLiteral("Orvanta/data.json"));
    SimulatedWeek week(file, c.year, c.month, c.day);
    week.run();

    EXPECT_THAT(week.problems(), ::testing::IsEmpty());

    // Seven local dates, Thursday to Wednesday: the clock's leap ahead lands on Saturday and the
    // late session runs into Sunday.
    std::vector<QString> dates;
    dates.reserve(7);
    for (int i = 0; i < 7; ++i) {
        dates.push_back(localDayKey(localTime(c.year, c.month, c.day + i, 12, 0)));
    }
    EXPECT_EQ(keysOf(week.finalData().days), dates);
    expectSameDays(week.finalData().days, valuesOf(week.expected().days()));
    EXPECT_EQ(week.figures().nudges, week.expected().nudges());

    // The file holds exactly what the program had in memory when it quit.
    const LoadResult reloaded = LocalStore(file).load();
    ASSERT_TRUE(reloaded.ok()) << reloaded.error.toStdString();
    EXPECT_EQ(*reloaded.data, week.finalData());

    const WeekFigures& f = week.figures();
    double tracked = 0;
    for (const DailySummary& day : week.finalData().days) {
        tracked += day.trackedSeconds();
    }
    // Readings every 0.5 s credit half a second each, so the tracked time is below their count's
    // half; saving every 15 s of it means at least that many saves made by readings.
    EXPECT_LE(tracked, 0.5 * static_cast<double>(f.readings));
    EXPECT_GE(f.readingSaves, static_cast<int>(tracked / 15.5));
    std::printf(
        "%s: %lld readings, %lld ticks, %.0f s tracked, %d reminders, %d saves (%d by readings), "
        "longest unsaved %.1f s, %zu days, file %lld bytes\n",
        c.name, static_cast<long long>(f.readings), static_cast<long long>(f.ticks), tracked,
        f.nudges, f.saves, f.readingSaves, f.longestUnsaved, week.finalData().days.size(),
        static_cast<long long>(f.fileBytes));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, SimulatedWeekTest,
    ::testing::Values(WeekCase{"LocalZone", nullptr, 2026, 6, 18, 24},
                      WeekCase{"SpringForward", "Europe/Berlin", 2026, 3, 26, 23},
                      WeekCase{"FallBack", "Europe/Berlin", 2026, 10, 22, 25}),
    [](const ::testing::TestParamInfo<WeekCase>& info) { return std::string(info.param.name); });

// A hundred days of use, across a change of the clocks, keep the ninety most recent.
TEST(SimulatedDays, AHundredDaysKeepTheNinetyMostRecent) {
    const ZoneOverride zone("Europe/Berlin");
    const std::unique_ptr<QTemporaryDir> dir = makeScratchFolder();
    ASSERT_TRUE(dir->isValid());
    const QString file = dir->filePath(QStringLiteral("Orvanta/data.json"));
    SimulatedWeek days(file, 2026, 2, 1);
    days.runShortDays(100);

    EXPECT_THAT(days.problems(), ::testing::IsEmpty());
    const std::vector<DailySummary> all = valuesOf(days.expected().days());
    ASSERT_EQ(all.size(), 100u);
    const std::vector<DailySummary> recent(all.end() - 90, all.end());
    expectSameDays(days.finalData().days, recent);
    EXPECT_EQ(days.finalData().days.front().id, localDayKey(localTime(2026, 2, 11, 12, 0)));

    const LoadResult reloaded = LocalStore(file).load();
    ASSERT_TRUE(reloaded.ok()) << reloaded.error.toStdString();
    EXPECT_EQ(*reloaded.data, days.finalData());
    std::printf("100 days: %zu kept, file %lld bytes\n", days.finalData().days.size(),
                static_cast<long long>(days.figures().fileBytes));
}

}  // namespace
}  // namespace vertavo::testing
