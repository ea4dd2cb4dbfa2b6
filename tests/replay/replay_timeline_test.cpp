/*
 * Checks the replay's text output and time keeping without starting the tool. Readings go one by
 * one into a ReplayTimeline, which answers each with a JSON line and sums up the run in
 * summaryLine(). The timelines use UTC and a given start, so neither days nor texts depend on the
 * machine's time zone. The last tests give the JSON writers and the ratio parser awkward values
 * and bytes.
 */
#include "replay_timeline.h"

#include "ratio_file_reader.h"

#include <gtest/gtest.h>
#include <cmath>
#include <sstream>

namespace vertavo {
namespace {

// Feeds twenty equal readings, t 0 to 9.5, which leave a baseline of 0.6. Readings fed afterwards
// must start later than 9.5.
void calibrate(ReplayTimeline& timeline) {
    for (int i = 0; i < 20; ++i) {
        timeline.feed({i * 0.5, 0.6, std::nullopt});
    }
}

TEST(ReplayTimeline, HintsArePrintedOnlyWhenAskedFor) {
    ReplayTimeline plain(PostureSettings(), 0, QTimeZone::utc());
    EXPECT_EQ(plain.feed({0, std::nullopt, std::string("Move into the frame")}),
              R"({"t":0,"ratio":null,"state":"calibrating","nudge":false,"baseline":null})");

    ReplayTimeline hinted(PostureSettings(), 0, QTimeZone::utc(), true);
    EXPECT_EQ(
        hinted.feed({0, 0.5, std::string("Too \"close\"\n")}),
        R"({"t":0,"ratio":0.5,"state":"calibrating","nudge":false,"baseline":null,"hint":"Too \"close\"\n"})");
    EXPECT_EQ(
        hinted.feed({0.5, 0.5, std::nullopt}),
        R"({"t":0.5,"ratio":0.5,"state":"calibrating","nudge":false,"baseline":null,"hint":null})");
}

TEST(ReplayTimeline, TimeGoesToTheLocalDayOfStartPlusT) {
    // Start 30 s before midnight UTC: readings from t = 30 on belong to the next day.
    const WallTime start = 1'736'121'600.0 - 30;  // 2025-01-06 00:00:00 UTC minus 30 s
    ReplayTimeline timeline(PostureSettings(), start, QTimeZone::utc());
    calibrate(timeline);  // t 0 … 9.5
    for (double t = 10; t <= 40; t += 0.5) {
        timeline.feed({t, 0.6, std::nullopt});
    }
    ASSERT_EQ(timeline.history().days.size(), 2u);
    EXPECT_EQ(timeline.history().days[0].id, "2025-01-05");
    EXPECT_EQ(timeline.history().days[1].id, "2025-01-06");
    // The reading at 10 is the first counted one and credits nothing. Those from 10.5 to 29.5 are
    // 39 steps of 0.5 s, 19.5 s in all; those from 30 to 40 are 21 steps, 10.5 s.
    EXPECT_DOUBLE_EQ(timeline.history().days[0].goodSeconds, 19.5);
    EXPECT_DOUBLE_EQ(timeline.history().days[1].goodSeconds, 10.5);
    EXPECT_EQ(
        timeline.summaryLine(),
        R"({"summary":{"readings":81,"goodSeconds":30,"slouchSeconds":0,"nudges":0,"uprightPercent":100,"baseline":0.6,"calibrated":true}})");
}

TEST(ReplayTimeline, QuietRunWritesOneLine) {
    ReplayTimeline timeline(PostureSettings(), 0, QTimeZone::utc());
    std::ostringstream out;
    runReplay({{0, 0.6, {}}, {0.5, 0.6, {}}}, timeline, true, out);
    EXPECT_EQ(out.str(), timeline.summaryLine() + "\n");
}

TEST(ReplayJson, NumbersAreShortestAndNeverInvalid) {
    EXPECT_EQ(jsonNumber(0.5), "0.5");
    EXPECT_EQ(jsonNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(jsonNumber(100), "100");
    EXPECT_EQ(jsonNumber(-0.25), "-0.25");
    EXPECT_EQ(jsonNumber(std::nan("")), "null");
    // The literal is split because b is a hex digit and would otherwise become part of the escape
    // before it.
    EXPECT_EQ(jsonString(std::string("a\x01"
                                     "b\\")),
              "\"a\\u0001b\\\\\"");
}

TEST(RatioFile, ErrorsShowControlBytesEscaped) {
    const std::string text("0 0.6\n1 \x1b]0;owned\x07\n2 \0\n", 23);
    const RatioFile file = parseRatios(text);
    ASSERT_TRUE(file.error);
    EXPECT_EQ(*file.error,
              R"(line 2: ratio must be a finite number or "-", got "\x1b]0;owned\x07")");
    EXPECT_TRUE(file.readings.empty());
    EXPECT_EQ(*parseRatios(std::string("0\0 0.6", 7)).error,
              R"(line 1: t must be a finite number of seconds, got "0\x00")");
}

}  // namespace
}  // namespace vertavo
