/*
 * Pins down how the notch alert appearance enum converts to and from text. One test walks a table
 * in list order and checks raw word, title and the way back; the other feeds stored words to the
 * reader and expects a fallback for unknown ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notch_alert_appearance.h"

namespace vertavo {
namespace {

TEST(NotchAlertAppearanceTest, CasesInOrderWithRawValuesAndTitles) {
    struct Row {
        NotchAlertAppearance appearance;
        const char* raw;
        const char* title;
    };
    const std::vector<Row> rows = {
        {NotchAlertAppearance::liquidGlass, "liquidGlass", "Liquid Glass"},
        {NotchAlertAppearance::black, "black", "Black"},
        {NotchAlertAppearance::white, "white", "White"},
        {NotchAlertAppearance::system, "system", "System"},
    };
    // Stops the test on a size mismatch, so the loop can't index past the end of either list; a
    // fifth case needs a fifth row here.
    ASSERT_EQ(allNotchAlertAppearances.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(allNotchAlertAppearances[i], rows[i].appearance);
        EXPECT_EQ(rawValue(rows[i].appearance), rows[i].raw);
        EXPECT_EQ(title(rows[i].appearance), rows[i].title);
        // Every raw value reads back as its own case.
        EXPECT_EQ(notchAlertAppearanceFromString(rows[i].raw), rows[i].appearance);
    }
}

TEST(NotchAlertAppearanceTest, ReadsStoredWordsLeniently) {
    // The last entry passes length 7 so the string keeps its embedded null and the x; without the
    // length it would end at five characters and equal "black".
    const std::vector<std::pair<std::string, NotchAlertAppearance>> cases = {
        {"dark", NotchAlertAppearance::black},
        {"light", NotchAlertAppearance::white},
        // Only exact words count: letter case, spaces and titles fall back to system.
        {"LiquidGlass", NotchAlertAppearance::system},
        {"liquidglass", NotchAlertAppearance::system},
        {"Liquid Glass", NotchAlertAppearance::system},
        {"Black", NotchAlertAppearance::system},
        {"DARK", NotchAlertAppearance::system},
        {"Light", NotchAlertAppearance::system},
        {" white", NotchAlertAppearance::system},
        {"", NotchAlertAppearance::system},
        {"purple", NotchAlertAppearance::system},
        {std::string("black\0x", 7), NotchAlertAppearance::system},
    };
    for (const auto& [text, expected] : cases) {
        // The quotes make an empty word or a leading space visible in a failure message.
        EXPECT_EQ(notchAlertAppearanceFromString(text), expected) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace vertavo
