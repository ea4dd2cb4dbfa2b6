#include "platform/linux/desktop_idle_time_source.h"

#include <QDBusMessage>
#include <QVariant>
#include <cmath>
#include <limits>

// X11 headers define macros (None, Bool, Status) that clash with Qt; include them last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace vertavo {

namespace {

// Milliseconds in the first reply argument, when the call succeeded with an unsigned number.
std::optional<double> replyMilliseconds(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst();
    const int type = value.metaType().id();
    if (type != QMetaType::ULongLong && type != QMetaType::UInt) {
        return std::nullopt;
    }
    return static_cast<double>(value.toULongLong()) / 1000.0;
}

}  // namespace

DesktopIdleTimeSource::DesktopIdleTimeSource(QDBusConnection sessionBus, X11 x11, int callTimeoutMs)
    : bus_(std::move(sessionBus)), x11_(x11), callTimeoutMs_(callTimeoutMs) {}

DesktopIdleTimeSource::~DesktopIdleTimeSource() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

double DesktopIdleTimeSource::systemIdleSeconds() {
    if (auto seconds = fromMutter()) {
        return *seconds;
    }
    if (auto seconds = fromScreenSaver()) {
        return *seconds;
    }
    if (auto seconds = fromX11()) {
        return *seconds;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> DesktopIdleTimeSource::fromMutter() const {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    const auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"),
        QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    return replyMilliseconds(bus_.call(call, QDBus::Block, callTimeoutMs_));
}

std::optional<double> DesktopIdleTimeSource::fromScreenSaver() const {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    const auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("GetSessionIdleTime"));
    // The widespread implementation answers in milliseconds (as the idle monitor does). Reading
    // a server that answers in seconds this way errs towards "not idle", never towards pausing
    // a user who is present.
    return replyMilliseconds(bus_.call(call, QDBus::Block, callTimeoutMs_));
}

bool DesktopIdleTimeSource::isX11Session() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    return qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland");
}

std::optional<double> DesktopIdleTimeSource::fromX11() {
    if (x11_ == X11::never) {
        return std::nullopt;
    }
    if (!displayTried_) {
        displayTried_ = true;
        if (isX11Session()) {
            display_ = XOpenDisplay(nullptr);
        }
    }
    if (display_ == nullptr) {
        return std::nullopt;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display_, &eventBase, &errorBase)) {
        return std::nullopt;
    }
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) {
        return std::nullopt;
    }
    std::optional<double> seconds;
    if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info) != 0) {
        seconds = static_cast<double>(info->idle) / 1000.0;
    }
    XFree(info);
    return seconds;
}

}  // namespace vertavo
