/*
 * Settles how the island is shown from environment variables and Qt's platform name. The choice of
 * platform has to come before the application object, since Qt reads QT_QPA_PLATFORM while
 * constructing it; islandWindowing() then judges the platform that was really loaded.
 */
#include "platform/linux/island_platform.h"

#ifdef VERTAVO_PLASMA_SHELL
#include "platform/linux/plasma_island_placement.h"
#endif

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

namespace vertavo {

bool chooseIslandPlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return false;
    }
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    // Without DISPLAY there is no X server to connect to, and forcing xcb would keep the program
    // from starting.
    if (!wayland || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

IslandWindowing islandWindowing() {
    IslandWindowing windowing;
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return windowing;
    }
#ifdef VERTAVO_PLASMA_SHELL
    windowing.placement = PlasmaIslandPlacement::create();
    // A null placement falls through to the island being off.
    if (windowing.placement != nullptr) {
        return windowing;
    }
#endif
    windowing.placeable = false;
    windowing.why = QStringLiteral(
        "running natively on Wayland, where this desktop offers no way to place the island "
        "alert at the top of the screen: it is off for this run, and reminders come as desktop "
        "notifications.");
    return windowing;
}

bool desktopBannersInIslandPlace() {
    // A colon-separated list such as "ubuntu:GNOME" or "GNOME-Classic:GNOME".
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Entries match whole: "ubuntu:GNOME" counts, "GNOME-Classic" alone does not.
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

}  // namespace vertavo
