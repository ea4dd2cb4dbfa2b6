#pragma once

#include <QDBusConnection>
#include <memory>
#include <optional>

#include "monitor/ports/idle_time_source.h"

namespace vertavo {

// Input idle time of the desktop session, from the first source that answers:
// 1. the compositor's idle monitor (org.gnome.Mutter.IdleMonitor, milliseconds),
// 2. the session's screen saver service (org.freedesktop.ScreenSaver.GetSessionIdleTime),
// 3. the X server's screen saver extension, only in an X11 session (under Wayland the X server
//    sees only the input sent to X clients and would call a busy user idle).
// None answering gives not-a-number. Calls block for at most `callTimeoutMs` per bus source.
class DesktopIdleTimeSource final : public IdleTimeSource {
  public:
    enum class X11 { automatic, never };

    explicit DesktopIdleTimeSource(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                   X11 x11 = X11::automatic, int callTimeoutMs = 250);
    ~DesktopIdleTimeSource() override;
    DesktopIdleTimeSource(const DesktopIdleTimeSource&) = delete;
    DesktopIdleTimeSource& operator=(const DesktopIdleTimeSource&) = delete;

    [[nodiscard]] double systemIdleSeconds() override;

    // True when the environment names an X11 session that may answer (DISPLAY set, no Wayland).
    [[nodiscard]] static bool isX11Session();

  private:
    [[nodiscard]] std::optional<double> fromMutter() const;
    [[nodiscard]] std::optional<double> fromScreenSaver() const;
    [[nodiscard]] std::optional<double> fromX11();

    QDBusConnection bus_;
    X11 x11_;
    int callTimeoutMs_;
    struct X11Connection;
    std::unique_ptr<X11Connection> x11Connection_;
    bool x11Tried_ = false;
};

}  // namespace vertavo
