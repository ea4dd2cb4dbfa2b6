#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <array>

namespace vertavo {

// The eight messages the notch alert can show, in this order.
enum class IslandFeedback {
    warning,
    reminder,
    recovered,
    trackingLost,
    calibrating,
    ready,
    calibrationFailed,
    paused,
};

inline constexpr std::array<IslandFeedback, 8> allIslandFeedbacks = {
    IslandFeedback::warning,           IslandFeedback::reminder,    IslandFeedback::recovered,
    IslandFeedback::trackingLost,      IslandFeedback::calibrating, IslandFeedback::ready,
    IslandFeedback::calibrationFailed, IslandFeedback::paused};

// The named tint of a message; `color` resolves it for the effective scheme.
enum class IslandAccent { orange, yellow, green, gray, cyan, mint, red, purple };

QString title(IslandFeedback feedback);
QString subtitle(IslandFeedback feedback);
// What a screen reader speaks: title, ". ", subtitle.
QString announcement(IslandFeedback feedback);
// Name in the project's symbol set (resources/icons).
QString symbolName(IslandFeedback feedback);
IslandAccent accent(IslandFeedback feedback);
// Named tints are a little brighter on a dark scheme so they keep their contrast.
QColor color(IslandAccent accent, bool darkScheme);

}  // namespace vertavo

Q_DECLARE_METATYPE(vertavo::IslandFeedback)
