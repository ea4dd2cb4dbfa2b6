#include "platform/linux/island_platform.h"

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
    if (!wayland || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool islandCanBePlaced(const char*& why) {
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        why =
            "running natively on Wayland, where the island alert cannot be placed at the top of "
            "the screen: it is off for this run, and reminders come as desktop notifications.";
        return false;
    }
    why = "";
    return true;
}

bool desktopBannersInIslandPlace() {
    // A colon-separated list such as "ubuntu:GNOME" or "GNOME-Classic:GNOME".
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

}  // namespace vertavo
