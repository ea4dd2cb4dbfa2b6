#pragma once

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "monitor/ports/idle_time_source.h"

namespace vertavo {

class BusIdleQuery;
class Clock;
class WaylandIdleWatch;

// Input idle time of the desktop session, from the first source that answers:
// 1. the compositor's idle monitor (org.gnome.Mutter.IdleMonitor, milliseconds),
// 2. the compositor's Wayland idle protocol (ext_idle_notify_v1 or org_kde_kwin_idle), on a
//    Wayland connection of its own, so it works while the program itself draws through X11,
// 3. the session's screen saver service (org.freedesktop.ScreenSaver.GetSessionIdleTime),
// 4. the X server's screen saver extension, only in an X11 session (under Wayland the X server
//    sees only the input sent to X clients and would call a busy user idle).
// None answering gives not-a-number. Nothing is asked or opened before the first question. A bus
// service that is absent or answers that it cannot tell is not asked again until the bus says
// its owner changed; bus calls block for at most `callTimeout` each.
class DesktopIdleTimeSource final : public IdleTimeSource {
  public:
    enum class Source { none, idleMonitor, waylandIdle, screenSaver, x11 };

    struct Options {
        bool wayland = true;
        bool x11 = true;
        std::chrono::milliseconds callTimeout{250};
        // The Wayland notification's timeout: the idle time reads 0 until it has passed, and
        // the compositor wakes the program at most once per pause of this length.
        std::chrono::milliseconds waylandTimeout{10000};
    };

    DesktopIdleTimeSource(QDBusConnection sessionBus, const Clock& clock, Options options);
    DesktopIdleTimeSource(QDBusConnection sessionBus, const Clock& clock);
    ~DesktopIdleTimeSource() override;
    DesktopIdleTimeSource(const DesktopIdleTimeSource&) = delete;
    DesktopIdleTimeSource& operator=(const DesktopIdleTimeSource&) = delete;

    [[nodiscard]] double systemIdleSeconds() override;

    // The source of the last answer (none when nothing answered).
    [[nodiscard]] Source answeredBy() const { return answeredBy_; }
    [[nodiscard]] static const char* sourceName(Source source);

    // True when the environment names an X11 session that may answer (DISPLAY set, no Wayland).
    [[nodiscard]] static bool isX11Session();

  private:
    [[nodiscard]] std::optional<double> fromWayland();
    [[nodiscard]] std::optional<double> fromX11();
    [[nodiscard]] std::optional<double> ask();

    QDBusConnection bus_;
    const Clock& clock_;
    Options options_;
    std::unique_ptr<BusIdleQuery> idleMonitor_;
    std::unique_ptr<BusIdleQuery> screenSaver_;
    std::unique_ptr<WaylandIdleWatch> wayland_;
    bool waylandTried_ = false;
    struct X11Connection;
    std::unique_ptr<X11Connection> x11Connection_;
    bool x11Tried_ = false;
    Source answeredBy_ = Source::none;
    Source lastLogged_ = Source::none;
    bool logged_ = false;
};

}  // namespace vertavo
