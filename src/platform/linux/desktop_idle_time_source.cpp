/*
 * Answers how many seconds the user has been idle by asking three sources in a fixed order and
 * taking the first that gives a number. The two bus sources are blocking calls whose replies go
 * through the same check and conversion. The X11 source opens its display connection on first use
 * and keeps it for later queries. A source that cannot answer returns an empty optional, which
 * moves the search on.
 */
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
    // A timeout or an error from the bus arrives as a message of another type, so it ends here as
    // no answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst();
    const int type = value.metaType().id();
    // Only unsigned 32-bit and 64-bit integers are accepted; a reply of another type is treated as
    // no answer rather than converted.
    if (type != QMetaType::ULongLong && type != QMetaType::UInt) {
        return std::nullopt;
    }
    // The result is in seconds: a reply of 90000 gives 90.0.
    return static_cast<double>(value.toULongLong()) / 1000.0;
}

}  // namespace

// Owns the display and closes it once; copying is disabled because a second owner would close it
// again.
struct DesktopIdleTimeSource::X11Connection {
    explicit X11Connection(Display* d) : display(d) {}
    ~X11Connection() { XCloseDisplay(display); }
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    Display* display;
};

DesktopIdleTimeSource::DesktopIdleTimeSource(QDBusConnection sessionBus, X11 x11, int callTimeoutMs)
    : bus_(std::move(sessionBus)), x11_(x11), callTimeoutMs_(callTimeoutMs) {}

// Defined here, where X11Connection is complete, because the unique_ptr needs the full type to
// delete it.
DesktopIdleTimeSource::~DesktopIdleTimeSource() = default;

// With the default timeout of 250 ms, two silent bus services can hold the caller for about 500 ms
// before X11 is asked.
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
    // Callers must test for this with isnan, since comparisons such as less or greater with
    // not-a-number are false.
    return std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> DesktopIdleTimeSource::fromMutter() const {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                               QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                               QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                               QStringLiteral("GetIdletime"));
    // Asked every second: only a service that runs already may answer; never start one.
    call.setAutoStartService(false);
    return replyMilliseconds(bus_.call(call, QDBus::Block, callTimeoutMs_));
}

std::optional<double> DesktopIdleTimeSource::fromScreenSaver() const {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                               QStringLiteral("/org/freedesktop/ScreenSaver"),
                                               QStringLiteral("org.freedesktop.ScreenSaver"),
                                               QStringLiteral("GetSessionIdleTime"));
    call.setAutoStartService(false);
    // The widespread implementation answers in milliseconds (as the idle monitor does). Reading
    // a server that answers in seconds this way errs towards "not idle", never towards pausing
    // a user who is present.
    return replyMilliseconds(bus_.call(call, QDBus::Block, callTimeoutMs_));
}

bool DesktopIdleTimeSource::isX11Session() {
    // DISPLAY alone proves little, because Wayland sessions usually set it for XWayland. With
    // DISPLAY at ":0" and WAYLAND_DISPLAY unset, the session type still decides.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    return qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland");
}

std::optional<double> DesktopIdleTimeSource::fromX11() {
    if (x11_ == X11::never) {
        return std::nullopt;
    }
    if (!x11Tried_) {
        // Set before the attempt, so a failed open or a session that is not X11 is not tried again
        // at each query.
        x11Tried_ = true;
        if (isX11Session()) {
            if (Display* display = XOpenDisplay(nullptr)) {
                x11Connection_ = std::make_unique<X11Connection>(display);
            }
        }
    }
    if (x11Connection_ == nullptr) {
        return std::nullopt;
    }
    Display* display = x11Connection_->display;
    int eventBase = 0;
    int errorBase = 0;
    // The two bases are required outputs of the call and are not used further.
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        return std::nullopt;
    }
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) {
        return std::nullopt;
    }
    std::optional<double> seconds;
    // Zero means the query failed; seconds then stays empty, and the info block is still freed
    // below.
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) {
        seconds = static_cast<double>(info->idle) / 1000.0;
    }
    XFree(info);
    return seconds;
}

}  // namespace vertavo
