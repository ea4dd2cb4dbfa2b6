/*
 * Reads four environment variables and, in a Wayland session where DISPLAY is set too, writes
 * QT_QPA_PLATFORM into the process environment, which child processes started later inherit by
 * default.
 */
#include "platform/linux/island_platform.h"

#include <QByteArray>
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

}  // namespace vertavo
