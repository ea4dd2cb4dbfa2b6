#pragma once

#include <array>
#include <string_view>

namespace vertavo {

// Colour scheme of the notch alert; stored in JSON as its raw value.
enum class NotchAlertAppearance {
    liquidGlass,
    black,
    white,
    system,
};

inline constexpr std::array<NotchAlertAppearance, 4> allNotchAlertAppearances = {
    NotchAlertAppearance::liquidGlass, NotchAlertAppearance::black, NotchAlertAppearance::white,
    NotchAlertAppearance::system};

std::string_view rawValue(NotchAlertAppearance appearance);
// Title shown in the settings picker.
std::string_view title(NotchAlertAppearance appearance);
// Lenient reading of a stored string: unknown words give `system`.
NotchAlertAppearance notchAlertAppearanceFromString(std::string_view text);

}  // namespace vertavo
