/*
 * Pins how PostureSettings is read from and written to JSON. Most tests pass a literal through
 * parse into decodePostureSettings and check single fields; the round-trip test runs the encoder's
 * output back through the decoder. Decoding gives an optional, so a refused object is told apart
 * from one that falls back to defaults. Numbers outside the allowed range survive decoding and are
 * limited only by validated().
 */
#include "store/posture_settings_json.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

namespace vertavo {
namespace {

// Malformed text gives a null document, whose object() is empty. A typo in a literal would
// therefore decode to plain defaults instead of failing here.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(PostureSettingsJson, EmptyObjectAndNullsGiveDefaults) {
    EXPECT_EQ(decodePostureSettings(QJsonObject()), PostureSettings());
    // A null counts as an absent key, not as a wrong type, so each field keeps its default.
    const auto nulls = decodePostureSettings(parse(
        R"({"sampleInterval":null,"consecutiveBadSamplesThreshold":null,"slouchTolerance":null,
            "nudgeCooldown":null,"notificationsEnabled":null,"notchAlertsEnabled":null,
            "systemNotificationsEnabled":null,"soundEnabled":null,"idlePauseEnabled":null,
            "notchAlertAppearance":null,"detectionVersion":null})"));
    EXPECT_EQ(nulls, PostureSettings());
}

TEST(PostureSettingsJson, EncodesAllElevenKeysAndRoundTrips) {
    PostureSettings settings;
    settings.sampleInterval = 1.25;
    settings.consecutiveBadSamplesThreshold = 5;
    settings.slouchTolerance = 0.22;
    settings.nudgeCooldown = 300;
    settings.notificationsEnabled = false;
    settings.notchAlertsEnabled = false;
    settings.systemNotificationsEnabled = true;
    settings.soundEnabled = true;
    settings.idlePauseEnabled = false;
    settings.notchAlertAppearance = NotchAlertAppearance::liquidGlass;
    const QJsonObject object = encodePostureSettings(settings);
    // The ten fields set above plus detectionVersion, which the encoder adds itself. A new setting
    // changes this count.
    EXPECT_EQ(object.size(), 11);
    EXPECT_EQ(object.value("notchAlertAppearance").toString(), "liquidGlass");
    EXPECT_TRUE(object.value("soundEnabled").isBool());
    EXPECT_EQ(object.value("consecutiveBadSamplesThreshold").toDouble(), 5);
    EXPECT_EQ(decodePostureSettings(object), settings);
}

TEST(PostureSettingsJson, OldIntervalAndThresholdPairMigratesOnlyWithoutVersionKey) {
    struct Case {
        const char* json;
        double interval;
        int threshold;
    };
    // Migration needs both old values together: 2.5 with 4 becomes 0.5 with 2, but 2.5 with 3
    // stays. The last two rows also show that a missing partner takes its default, 2 for the
    // threshold and 0.5 for the interval.
    const Case cases[] = {
        {R"({"sampleInterval":2.5,"consecutiveBadSamplesThreshold":4})", 0.5, 2},
        {R"({"sampleInterval":2.5,"consecutiveBadSamplesThreshold":4,"detectionVersion":1})", 2.5,
         4},
        // A null version is still a key: no migration.
        {R"({"sampleInterval":2.5,"consecutiveBadSamplesThreshold":4,"detectionVersion":null})",
         2.5, 4},
        {R"({"sampleInterval":2.5,"consecutiveBadSamplesThreshold":3})", 2.5, 3},
        {R"({"sampleInterval":2.5})", 2.5, 2},
        {R"({"consecutiveBadSamplesThreshold":4})", 0.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto settings = decodePostureSettings(parse(c.json));
        // Leaves the test before an empty optional is dereferenced; the remaining cases are then
        // not run.
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->sampleInterval, c.interval);
        EXPECT_EQ(settings->consecutiveBadSamplesThreshold, c.threshold);
    }
}

TEST(PostureSettingsJson, DetectionVersionIsAlwaysTwo) {
    const auto settings = decodePostureSettings(parse(R"({"detectionVersion":7})"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->detectionVersion, 2);
    // The encoder ignores the version held in the struct, so 9 is written as 2.
    PostureSettings odd;
    odd.detectionVersion = 9;
    EXPECT_EQ(encodePostureSettings(odd).value("detectionVersion").toDouble(), 2);
}

TEST(PostureSettingsJson, AppearanceIsReadLeniently) {
    // Words match by exact case, with dark and light as second spellings of black and white. Any
    // other string here falls back to system, whereas a value that is not a string is refused.
    const std::pair<const char*, NotchAlertAppearance> cases[] = {
        {"liquidGlass", NotchAlertAppearance::liquidGlass},
        {"black", NotchAlertAppearance::black},
        {"dark", NotchAlertAppearance::black},
        {"white", NotchAlertAppearance::white},
        {"light", NotchAlertAppearance::white},
        {"system", NotchAlertAppearance::system},
        {"Black", NotchAlertAppearance::system},
        {"LiquidGlass", NotchAlertAppearance::system},
        {"purple", NotchAlertAppearance::system},
        {"", NotchAlertAppearance::system},
    };
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word);
        QJsonObject object;
        object.insert("notchAlertAppearance", QString::fromUtf8(word));
        const auto settings = decodePostureSettings(object);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->notchAlertAppearance, expected);
    }
}

TEST(PostureSettingsJson, OutOfRangeNumbersAreKeptAsStored) {
    const auto settings = decodePostureSettings(
        parse(R"({"sampleInterval":0.1,"consecutiveBadSamplesThreshold":25,"nudgeCooldown":1})"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->sampleInterval, 0.1);
    EXPECT_EQ(settings->consecutiveBadSamplesThreshold, 25);
    EXPECT_EQ(settings->nudgeCooldown, 1);
}

// The file's integers are 64-bit; a hand-edited count beyond int still loads and still behaves
// as its range limit.
TEST(PostureSettingsJson, WholeNumbersBeyondIntLoadAtItsLimit) {
    // The second value is the threshold after validated(). Cutting to 32 bits would show up in
    // each row: 4294967298 is 2^32 + 2 and would wrap to 2, while -3000000000 would wrap to a
    // positive number and end at 10.
    const std::pair<const char*, int> cases[] = {
        {R"({"consecutiveBadSamplesThreshold":1e12})", 10},
        {R"({"consecutiveBadSamplesThreshold":4294967298})", 10},
        {R"({"consecutiveBadSamplesThreshold":-3000000000})", 2},
    };
    for (const auto& [json, validated] : cases) {
        SCOPED_TRACE(json);
        const auto settings = decodePostureSettings(parse(json));
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->validated().consecutiveBadSamplesThreshold, validated);
    }
}

TEST(PostureSettingsJson, WrongTypeFailsAndNamesTheKey) {
    // No value is converted between types: 1 is not a bool and "2" is not a number. A count must
    // also be whole and fit 64 bits, so 2.5 and 1e19 fail although 1e12 loads.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"soundEnabled":"yes"})", "soundEnabled"},
        {R"({"soundEnabled":1})", "soundEnabled"},
        {R"({"sampleInterval":"0.5"})", "sampleInterval"},
        {R"({"slouchTolerance":true})", "slouchTolerance"},
        {R"({"nudgeCooldown":[90]})", "nudgeCooldown"},
        {R"({"consecutiveBadSamplesThreshold":2.5})", "consecutiveBadSamplesThreshold"},
        {R"({"consecutiveBadSamplesThreshold":"2"})", "consecutiveBadSamplesThreshold"},
        {R"({"consecutiveBadSamplesThreshold":1e19})", "consecutiveBadSamplesThreshold"},
        {R"({"notchAlertAppearance":3})", "notchAlertAppearance"},
        {R"({"idlePauseEnabled":{}})", "idlePauseEnabled"},
    };
    for (const auto& [json, key] : cases) {
        SCOPED_TRACE(json);
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        QString error;
        EXPECT_FALSE(decodePostureSettings(parse(json), &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(key))) << error.toStdString();
    }
}

TEST(PostureSettingsJson, DetectionVersionOfAnyTypeIsIgnored) {
    // Only the key's presence matters, for the migration; its value is not type-checked.
    EXPECT_TRUE(decodePostureSettings(parse(R"({"detectionVersion":"two"})")));
}

}  // namespace
}  // namespace vertavo
