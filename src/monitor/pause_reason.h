#pragma once

#include <QString>

namespace vertavo::pause_reason {

// The reasons monitoring can be paused for; they sort by plain text comparison.
inline const QString userPaused = QStringLiteral("You paused");
inline const QString asleep = QStringLiteral("Computer asleep");
inline const QString screenLocked = QStringLiteral("Screen locked");
inline const QString away = QStringLiteral("Away from keyboard");
inline const QString cameraBusy = QStringLiteral("Camera used by another app");

}  // namespace vertavo::pause_reason
