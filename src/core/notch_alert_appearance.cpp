/*
 * Converts the alert appearance to its stored word and its display title, and reads a stored word
 * back. Each raw value reads back as the same appearance, so a new enumerator needs a case in both
 * switches and a branch in the reader.
 */
#include "core/notch_alert_appearance.h"

namespace vertavo {

std::string_view rawValue(NotchAlertAppearance appearance) {
    switch (appearance) {
        case NotchAlertAppearance::liquidGlass:
            return "liquidGlass";
        case NotchAlertAppearance::black:
            return "black";
        case NotchAlertAppearance::white:
            return "white";
        case NotchAlertAppearance::system:
            return "system";
    }
    return "system";
}

std::string_view title(NotchAlertAppearance appearance) {
    switch (appearance) {
        case NotchAlertAppearance::liquidGlass:
            return "Liquid Glass";
        case NotchAlertAppearance::black:
            return "Black";
        case NotchAlertAppearance::white:
            return "White";
        case NotchAlertAppearance::system:
            return "System";
    }
    return "System";
}

NotchAlertAppearance notchAlertAppearanceFromString(std::string_view text) {
    if (text == "liquidGlass") {
        return NotchAlertAppearance::liquidGlass;
    }
    // Two words lead to one value here: a stored "dark" reads as black, and rawValue() then gives
    // "black", not "dark".
    if (text == "black" || text == "dark") {
        return NotchAlertAppearance::black;
    }
    if (text == "white" || text == "light") {
        return NotchAlertAppearance::white;
    }
    return NotchAlertAppearance::system;
}

}  // namespace vertavo
