#include "notch/island_feedback.h"

namespace vertavo {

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
    return {};
}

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

QString announcement(IslandFeedback feedback) {
    return title(feedback) + QStringLiteral(". ") + subtitle(feedback);
}

QString symbolName(IslandFeedback feedback) {
    switch (feedback) {
        case IslandFeedback::warning:
            return QStringLiteral("figure.seated.side");
        case IslandFeedback::reminder:
            return QStringLiteral("bell.badge.fill");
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
    return IslandAccent::gray;
}

QColor color(IslandAccent accent, bool darkScheme) {
    // Shades of the common Linux desktop palette: a deeper one on light backgrounds.
    switch (accent) {
        case IslandAccent::orange:
            return darkScheme ? QColor(0xff, 0xa3, 0x48) : QColor(0xff, 0x78, 0x00);
        case IslandAccent::yellow:
            return darkScheme ? QColor(0xf6, 0xd3, 0x2d) : QColor(0xe5, 0xa5, 0x0a);
        case IslandAccent::green:
            return darkScheme ? QColor(0x33, 0xd1, 0x7a) : QColor(0x26, 0xa2, 0x69);
        case IslandAccent::gray:
            return darkScheme ? QColor(0x9a, 0x99, 0x96) : QColor(0x77, 0x76, 0x7b);
        case IslandAccent::cyan:
            return darkScheme ? QColor(0x5f, 0xd3, 0xe8) : QColor(0x0a, 0x9c, 0xb8);
        case IslandAccent::mint:
            return darkScheme ? QColor(0x5c, 0xe0, 0xc6) : QColor(0x00, 0xb3, 0xa0);
        case IslandAccent::red:
            return darkScheme ? QColor(0xf6, 0x61, 0x51) : QColor(0xe0, 0x1b, 0x24);
        case IslandAccent::purple:
            return darkScheme ? QColor(0xc0, 0x61, 0xcb) : QColor(0x91, 0x41, 0xac);
    }
    return {};
}

}  // namespace vertavo
