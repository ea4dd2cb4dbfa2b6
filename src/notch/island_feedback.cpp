/*
 * Turns one alert message into its wording, symbol name and colour. Each lookup is a stateless
 * switch over the enum, so the same message gives the same answer whoever asks. Colour takes two
 * steps: `accent` picks a named tint for the message, and `color` turns that tint into a concrete
 * value for a dark or light scheme. The spoken text is joined from the title and subtitle, so a
 * change to either is spoken as well.
 */
#include "notch/island_feedback.h"

namespace vertavo {

// The switch has no default on purpose for maintenance: a compiler that checks enum switches can
// then point out an enumerator added without a title. Titles carry no closing full stop, because
// `announcement` adds one.
QString title(IslandFeedback feedback) {
    switch (feedback) {
        case IslandFeedback::warning:
            return QStringLiteral("A little posture reset");
        case IslandFeedback::reminder:
            return QStringLiteral("Time to reset again");
        case IslandFeedback::recovered:
            return QStringLiteral("Nice reset");
        case IslandFeedback::trackingLost:
            return QStringLiteral("Face out of view");
        case IslandFeedback::calibrating:
            return QStringLiteral("Learning your posture");
        case IslandFeedback::ready:
            return QStringLiteral("You're ready");
        case IslandFeedback::calibrationFailed:
            return QStringLiteral("Let's try calibration again");
        case IslandFeedback::paused:
            return QStringLiteral("Monitoring paused");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the caller then
    // gets a null string.
    return {};
}

// Subtitles are whole sentences with their own full stop, since `announcement` appends nothing
// after them.
QString subtitle(IslandFeedback feedback) {
    switch (feedback) {
        case IslandFeedback::warning:
            return QStringLiteral("Sit upright or take a stretch.");
        case IslandFeedback::reminder:
            return QStringLiteral("Relax your shoulders. Sit upright.");
        case IslandFeedback::recovered:
            return QStringLiteral("Keep sitting comfortably.");
        case IslandFeedback::trackingLost:
            return QStringLiteral("Move back into the camera's view.");
        case IslandFeedback::calibrating:
            return QStringLiteral("Sit comfortably upright and still.");
        case IslandFeedback::ready:
            return QStringLiteral("Your upright position is saved.");
        case IslandFeedback::calibrationFailed:
            return QStringLiteral("Keep your face visible and stay still.");
        case IslandFeedback::paused:
            return QStringLiteral("Reminders resume with monitoring.");
    }
    return {};
}

// For `paused` this gives "Monitoring paused. Reminders resume with monitoring."
QString announcement(IslandFeedback feedback) {
    return title(feedback) + QStringLiteral(". ") + subtitle(feedback);
}

QString symbolName(IslandFeedback feedback) {
    switch (feedback) {
        case IslandFeedback::warning:
            return QStringLiteral("figure.seated.side");
        case IslandFeedback::reminder:
            return QStringLiteral("bell.badge.fill");
        // Both good outcomes share the check mark, so the symbol alone does not tell them apart;
        // their texts and their tints, green and mint, do.
        case IslandFeedback::recovered:
        case IslandFeedback::ready:
            return QStringLiteral("checkmark");
        case IslandFeedback::trackingLost:
            return QStringLiteral("person.crop.rectangle.badge.exclamationmark");
        case IslandFeedback::calibrating:
            return QStringLiteral("viewfinder");
        case IslandFeedback::calibrationFailed:
            return QStringLiteral("arrow.clockwise");
        case IslandFeedback::paused:
            return QStringLiteral("pause.fill");
    }
    return {};
}

// The eight messages map to eight different tints, so a tint identifies its message. A new message
// needs a new tint to keep that true.
IslandAccent accent(IslandFeedback feedback) {
    switch (feedback) {
        case IslandFeedback::warning:
            return IslandAccent::orange;
        case IslandFeedback::reminder:
            return IslandAccent::yellow;
        case IslandFeedback::recovered:
            return IslandAccent::green;
        case IslandFeedback::trackingLost:
            return IslandAccent::gray;
        case IslandFeedback::calibrating:
            return IslandAccent::cyan;
        case IslandFeedback::ready:
            return IslandAccent::mint;
        case IslandFeedback::calibrationFailed:
            return IslandAccent::red;
        case IslandFeedback::paused:
            return IslandAccent::purple;
    }
    // A value outside the enumerators falls back to the neutral tint, which `color` can resolve,
    // instead of an undefined one.
    return IslandAccent::gray;
}

QColor color(IslandAccent accent, bool darkScheme) {
    // Light enough on dark islands and deep enough on light ones that the symbol keeps 3:1 on
    // its tile, over glass too (as #rrggbb).
    switch (accent) {
        // `fromRgb` ignores the alpha byte and makes the colour opaque, so six hex digits are
        // enough here.
        case IslandAccent::orange:
            return darkScheme ? QColor::fromRgb(0xffa348) : QColor::fromRgb(0xa84600);
        case IslandAccent::yellow:
            return darkScheme ? QColor::fromRgb(0xf6d32d) : QColor::fromRgb(0x875a00);
        case IslandAccent::green:
            return darkScheme ? QColor::fromRgb(0x33d17a) : QColor::fromRgb(0x17703f);
        case IslandAccent::gray:
            return darkScheme ? QColor::fromRgb(0xb0afac) : QColor::fromRgb(0x5e5c64);
        case IslandAccent::cyan:
            return darkScheme ? QColor::fromRgb(0x5fd3e8) : QColor::fromRgb(0x086a7e);
        case IslandAccent::mint:
            return darkScheme ? QColor::fromRgb(0x5ce0c6) : QColor::fromRgb(0x006e60);
        case IslandAccent::red:
            return darkScheme ? QColor::fromRgb(0xff9a90) : QColor::fromRgb(0xc01c24);
        case IslandAccent::purple:
            return darkScheme ? QColor::fromRgb(0xe49cec) : QColor::fromRgb(0x8a3ca4);
    }
    // For an unknown tint the result is an invalid QColor, which callers can detect with
    // `isValid()`.
    return {};
}

}  // namespace vertavo
