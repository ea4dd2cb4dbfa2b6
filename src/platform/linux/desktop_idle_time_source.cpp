/*
 * Finds out how long the user has been idle by trying four sources in a fixed order and taking the
 * first that gives a number. Two are D-Bus methods wrapped in BusIdleQuery, which falls silent
 * after an answer that only a new service owner could change; the others are a Wayland watch and
 * an X11 connection, each opened at most once, when its turn first comes. The order is walked
 * again on every question, so an earlier source that starts answering takes over. Readings are in
 * seconds, and a change of source is logged once.
 */
#include "platform/linux/desktop_idle_time_source.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QVariant>
#include <functional>
#include <limits>
#include <utility>

#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_idle_watch.h"

// X11 headers define macros (None, Bool, Status) that clash with Qt; include them last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace vertavo {

namespace {

Q_LOGGING_CATEGORY(lcIdle, "vertavo.idle")

// Milliseconds in the first reply argument, when the call succeeded with an unsigned number.
std::optional<double> replyMilliseconds(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst();
    const int type = value.metaType().id();
    // Both unsigned widths are accepted, while a signed number or any other type counts as no
    // answer. The result is in seconds: a reply of 90000 gives 90.0.
    if (type != QMetaType::ULongLong && type != QMetaType::UInt) {
        return std::nullopt;
    }
    return static_cast<double>(value.toULongLong()) / 1000.0;
}

// Errors that will not change until another program owns the name: nobody owns it, or its owner
// has no such method or says it cannot tell (as a screen saver service does under Wayland).
bool answersTheSameUntilOwnerChanges(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return false;
    }
    switch (QDBusError(reply).type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::NotSupported:
        case QDBusError::UnknownMethod:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
            return true;
        default:
            // QDBusError has no enumerator for this error, so it is recognised by its name.
            // Anything else, such as a timeout, may pass by itself and leaves the query active.
            return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

}  // namespace

// One bus method that answers idle milliseconds. Asked as long as it answers; once absent or
// unable, quiet until the bus reports a new owner for its name.
class BusIdleQuery {
  public:
    BusIdleQuery(QDBusConnection bus, QString service, QString path, QString interface,
                 QString method, std::chrono::milliseconds timeout)
        : bus_(std::move(bus)),
          service_(std::move(service)),
          path_(std::move(path)),
          interface_(std::move(interface)),
          method_(std::move(method)),
          timeout_(timeout),
          // Watching starts before the first call, so an owner that arrives after the call's
          // answer is never missed.
          watcher_(service_, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
        // A change of owner includes the owner leaving, so that also allows one more call. The
        // signal arrives through the event loop of this object's thread.
        QObject::connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, &watcher_,
                         [this] { quiet_ = false; });
    }

    std::optional<double> ask() {
        if (quiet_ || !bus_.isConnected()) {
            // A missing connection does not set quiet_, so this check is simply made again next
            // time.
            return std::nullopt;
        }
        auto call = QDBusMessage::createMethodCall(service_, path_, interface_, method_);
        // Only a service that runs already may answer; never start one.
        call.setAutoStartService(false);
        const QDBusMessage reply =
            bus_.call(call, QDBus::Block, static_cast<int>(timeout_.count()));
        // After this the early return above skips the blocking call, which also keeps the message
        // below from repeating at each question. A service that merely times out is asked again
        // and can cost the full timeout every time.
        if (answersTheSameUntilOwnerChanges(reply)) {
            quiet_ = true;
            qCInfo(lcIdle, "%s: %s; not asked again until its owner changes", qPrintable(service_),
                   qPrintable(reply.errorName()));
        }
        // The widespread screen saver implementation answers in milliseconds, as the idle
        // monitor does. Reading a server that answers in seconds this way errs towards "not
        // idle", never towards pausing a user who is present.
        return replyMilliseconds(reply);
    }

  private:
    QDBusConnection bus_;
    QString service_;
    QString path_;
    QString interface_;
    QString method_;
    std::chrono::milliseconds timeout_;
    // Must stay declared after bus_ and service_, because members are initialised in declaration
    // order and the watcher is built from both.
    QDBusServiceWatcher watcher_;
    bool quiet_ = false;
};

// Owns the display and closes it exactly once, hence no copying. The pointer must not be null;
// fromX11() creates this only after the display has opened.
struct DesktopIdleTimeSource::X11Connection {
    explicit X11Connection(Display* d) : display(d) {}
    ~X11Connection() { XCloseDisplay(display); }
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    Display* display;
};

// Only stores its arguments; connections and queries are made at the first question. The clock is
// kept by reference and must outlive this object.
DesktopIdleTimeSource::DesktopIdleTimeSource(QDBusConnection sessionBus, const Clock& clock,
                                             Options options)
    : bus_(std::move(sessionBus)), clock_(clock), options_(options) {}

DesktopIdleTimeSource::DesktopIdleTimeSource(QDBusConnection sessionBus, const Clock& clock)
    : DesktopIdleTimeSource(std::move(sessionBus), clock, Options{}) {}

// Defined here because the unique_ptr members need the complete types BusIdleQuery,
// WaylandIdleWatch and X11Connection, which the header only declares.
DesktopIdleTimeSource::~DesktopIdleTimeSource() = default;

const char* DesktopIdleTimeSource::sourceName(Source source) {
    switch (source) {
        case Source::idleMonitor:
            return "org.gnome.Mutter.IdleMonitor";
        case Source::waylandIdle:
            return "the compositor's Wayland idle protocol";
        case Source::screenSaver:
            return "org.freedesktop.ScreenSaver";
        case Source::x11:
            return "the X server's screen saver extension";
        case Source::none:
            break;
    }
    return "no source";
}

double DesktopIdleTimeSource::systemIdleSeconds() {
    const std::optional<double> seconds = ask();
    // logged_ makes the first result count as news even when it is none, which is also the initial
    // value of lastLogged_. After that only a different source is logged.
    if (!logged_ || answeredBy_ != lastLogged_) {
        logged_ = true;
        lastLogged_ = answeredBy_;
        if (answeredBy_ == Source::waylandIdle && wayland_ != nullptr) {
            qCInfo(lcIdle, "Idle time from %s (%s)", sourceName(answeredBy_),
                   WaylandIdleWatch::protocolName(wayland_->protocol()));
        } else if (answeredBy_ != Source::none) {
            qCInfo(lcIdle, "Idle time from %s", sourceName(answeredBy_));
        } else if (wayland_ == nullptr || !wayland_->isPending()) {
            qCInfo(lcIdle, "No idle time source answers; monitoring does not pause when away");
        } else {
            // Clearing the flag makes the next question come through here again, so the final
            // outcome is still logged even if it stays none.
            logged_ = false;  // the compositor's answer is still on its way
        }
    }
    // Not-a-number keeps "unknown" distinct from 0, which would mean that the user is active right
    // now. Comparisons such as greater-than are false for it.
    return seconds.value_or(std::numeric_limits<double>::quiet_NaN());
}

std::optional<double> DesktopIdleTimeSource::ask() {
    // Both bus queries are created together, so testing one covers both. They are kept between
    // questions because they remember whether to stay quiet.
    if (idleMonitor_ == nullptr) {
        idleMonitor_ =
            std::make_unique<BusIdleQuery>(bus_, QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                           QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                           QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                           QStringLiteral("GetIdletime"), options_.callTimeout);
        screenSaver_ = std::make_unique<BusIdleQuery>(
            bus_, QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"),
            options_.callTimeout);
    }
    const std::pair<Source, std::function<std::optional<double>()>> sources[] = {
        {Source::idleMonitor, [this] { return idleMonitor_->ask(); }},
        {Source::waylandIdle, [this] { return fromWayland(); }},
        {Source::screenSaver, [this] { return screenSaver_->ask(); }},
        {Source::x11, [this] { return fromX11(); }},
    };
    // Later sources are not touched once one has answered: while the idle monitor replies, for
    // instance, no Wayland or X11 connection is opened.
    for (const auto& [source, read] : sources) {
        if (std::optional<double> seconds = read()) {
            answeredBy_ = source;
            return seconds;
        }
    }
    answeredBy_ = Source::none;
    return std::nullopt;
}

std::optional<double> DesktopIdleTimeSource::fromWayland() {
    if (!options_.wayland) {
        return std::nullopt;
    }
    if (!waylandTried_) {
        // Set before the attempt, so a missing display name or a failed connection is not tried
        // again at every question.
        waylandTried_ = true;
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            QString error;
            if (auto connection = WaylandConnection::connectToSession(&error)) {
                wayland_ = std::make_unique<WaylandIdleWatch>(std::move(connection), clock_,
                                                              options_.waylandTimeout);
            } else {
                qCInfo(lcIdle, "No Wayland idle time: %s", qPrintable(error));
            }
        }
    }
    // The watch is kept even when it is unavailable, so the state is checked on each question and
    // the next source gets its turn.
    if (wayland_ == nullptr || wayland_->isUnavailable()) {
        return std::nullopt;
    }
    return wayland_->idleSeconds();
}

bool DesktopIdleTimeSource::isX11Session() {
    // An empty variable counts as unset. With DISPLAY set and WAYLAND_DISPLAY unset the answer
    // still depends on XDG_SESSION_TYPE: "wayland" gives false, while "x11" or no value gives
    // true.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    return qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland");
}

std::optional<double> DesktopIdleTimeSource::fromX11() {
    if (!options_.x11) {
        return std::nullopt;
    }
    if (!x11Tried_) {
        // As with Wayland, there is one attempt for the lifetime of this object, whether or not it
        // succeeds.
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
    // The two bases are required output arguments and are not used further. A server without the
    // extension counts as no answer.
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        return std::nullopt;
    }
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) {
        return std::nullopt;
    }
    // Filled in only if the query succeeds, and returned after XFree, so the Xlib allocation is
    // released on both outcomes. The server reports milliseconds: 1500 becomes 1.5.
    std::optional<double> seconds;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) {
        seconds = static_cast<double>(info->idle) / 1000.0;
    }
    XFree(info);
    return seconds;
}

}  // namespace vertavo
