#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/linux/idle_notification_times.h"
#include "platform/linux/wayland_connection.h"

struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;
struct wl_seat;

namespace vertavo {

class Clock;

// The session's input idle time from the compositor's idle protocol, on a Wayland connection of
// its own: ext_idle_notify_v1 where offered, else KWin's org_kde_kwin_idle. One notification
// with `timeout` on the first seat turns the compositor's idled and resumed events into seconds
// (IdleNotificationTimes), stamped with `clock`'s uptime.
class WaylandIdleWatch final : public QObject {
    Q_OBJECT

  public:
    enum class Protocol { none, extIdleNotify, kwinIdle };

    WaylandIdleWatch(std::unique_ptr<WaylandConnection> connection, const Clock& clock,
                     std::chrono::milliseconds timeout);
    ~WaylandIdleWatch() override;
    WaylandIdleWatch(const WaylandIdleWatch&) = delete;
    WaylandIdleWatch& operator=(const WaylandIdleWatch&) = delete;

    // Seconds idle, or nothing while no notification is set up: the compositor's list of
    // globals is still on its way, it offers no idle protocol or seat, or the connection broke.
    [[nodiscard]] std::optional<double> idleSeconds();
    // True when this watch can never answer: the listing is complete without an idle protocol
    // or a seat, or the connection broke.
    [[nodiscard]] bool isUnavailable() const;
    // True while the compositor's list of globals is still on its way.
    [[nodiscard]] bool isPending() const {
        return !connection_->isListed() && !connection_->isBroken();
    }
    [[nodiscard]] Protocol protocol() const { return protocol_; }
    [[nodiscard]] static const char* protocolName(Protocol protocol);

  private:
    void setUp();
    void tearDown();
    void onGlobalRemoved(std::uint32_t name);

    static void onIdled(void* data, ext_idle_notification_v1* notification);
    static void onResumed(void* data, ext_idle_notification_v1* notification);
    static void onKwinIdle(void* data, org_kde_kwin_idle_timeout* timeout);
    static void onKwinResumed(void* data, org_kde_kwin_idle_timeout* timeout);

    std::unique_ptr<WaylandConnection> connection_;
    const Clock& clock_;
    std::chrono::milliseconds timeout_;
    IdleNotificationTimes times_;
    Protocol protocol_ = Protocol::none;
    std::uint32_t seatName_ = 0;
    std::uint32_t managerName_ = 0;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* notifier_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle* kwinIdle_ = nullptr;
    org_kde_kwin_idle_timeout* kwinTimeout_ = nullptr;
};

}  // namespace vertavo
