/*
 * Feeds randomly damaged JSON to the local data decoder and checks that each input either loads or
 * fails with a message. seeds() supplies valid files, mutate() applies a few random edits to a
 * copy, and the test decodes the result. Whatever decodes is encoded and decoded once more and
 * must compare equal, so the decoder may not accept a value that the encoder cannot write back.
 */
#include <gtest/gtest.h>
#include <QByteArray>
#include <random>

#include "store/local_data_json.h"

namespace vertavo {
namespace {

std::vector<QByteArray> seeds() {
    LocalData full;
    full.settings.notchAlertAppearance = NotchAlertAppearance::black;
    full.calibration = Calibration(0.62, QStringLiteral("usb-cam-1"), 1.7e9);
    full.onboardingComplete = true;
    for (int i = 0; i < LocalData::maximumDays; ++i) {
        // The ids count up from 2025-01-00 and pass the end of the month, so they are distinct
        // strings rather than real dates.
        DailySummary day(QStringLiteral("2025-01-%1").arg(i, 2, 10, QLatin1Char('0')));
        day.goodSeconds = i * 10.5;
        day.slouchSeconds = i;
        day.nudges = i % 4;
        full.days.push_back(day);
    }
    return {*encodeLocalDataFile(full), *encodeLocalDataFile(LocalData()), QByteArray("{}"),
            QByteArray(R"({"settings":{"sampleInterval":2.5,"consecutiveBadSamplesThreshold":4},)"
                       R"("calibration":{"baseline":0.5,"cameraID":"c","date":3}})")};
}

// Pieces that turn valid JSON into near-valid JSON of the wrong shape.
const char* const tokens[] = {"null", "true", "0", "-1", "2.5",    "1e308", "\"\"",    "\"x\"",
                              "[]",   "{}",   ",", ":",  "\"id\"", "{\"",   "\\u0000", "\xff"};

QByteArray mutate(QByteArray bytes, std::mt19937& random) {
    // Gives an index from 0 to n - 1. For n = 0 it still gives 0, because a distribution with its
    // upper bound below its lower one is undefined.
    auto pick = [&](qsizetype n) {
        return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n, 1) - 1)(random);
    };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        // The + 1 lets the position equal the size, so that an insertion can also append.
        const qsizetype at = pick(bytes.size() + 1);
        switch (pick(6)) {
            case 0:  // flip a byte
                if (!bytes.isEmpty()) {
                    bytes[pick(bytes.size())] = static_cast<char>(pick(256));
                }
                break;
            case 1:
                bytes.remove(at, pick(16) + 1);
                break;
            case 2:
                bytes.truncate(at);
                break;
            case 3:
                bytes.insert(at, tokens[pick(std::size(tokens))]);
                break;
            case 4: {  // replace a value with a token
                const qsizetype colon = bytes.indexOf(':', at);
                if (colon >= 0) {
                    qsizetype end = colon + 1;
                    // The scan stops at the first comma or brace, even one inside a nested value
                    // or a string, so the edit may also break the structure around it.
                    while (end < bytes.size() && bytes[end] != ',' && bytes[end] != '}') {
                        ++end;
                    }
                    bytes.replace(colon + 1, end - colon - 1, tokens[pick(std::size(tokens))]);
                }
                break;
            }
            default:  // duplicate a stretch
                // Copies up to 63 bytes, fewer near the end, which can produce repeated keys or
                // stray fragments.
                bytes.insert(at, bytes.mid(pick(bytes.size()), pick(64)));
                break;
        }
    }
    return bytes;
}

TEST(LocalDataMutation, EveryInputLoadsOrFailsWithAnError) {
    // The fixed seed repeats the same inputs on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(1218);
    int loaded = 0;
    int failed = 0;
    for (const QByteArray& seed : seeds()) {
        for (int round = 0; round < 4000; ++round) {
            const QByteArray input = mutate(seed, random);
            QString error;
            const auto data = decodeLocalDataFile(input, &error);
            if (!data) {
                ASSERT_FALSE(error.isEmpty()) << input.toStdString();
                ++failed;
                continue;
            }
            ++loaded;
            // Whatever loads can be written and read back unchanged.
            const auto again = encodeLocalDataFile(*data, &error);
            ASSERT_TRUE(again) << error.toStdString();
            const auto reread = decodeLocalDataFile(*again, &error);
            ASSERT_TRUE(reread) << error.toStdString();
            EXPECT_EQ(*reread, *data) << input.toStdString();
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace vertavo
