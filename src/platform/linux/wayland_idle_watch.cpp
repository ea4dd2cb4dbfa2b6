#include "platform/linux/wayland_idle_watch.h"

#include <wayland-client.h>

#include "core/clock.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace vertavo {

WaylandIdleWatch::WaylandIdleWatch(std::unique_ptr<WaylandConnection> connection,
                                   const Clock& clock, std::chrono::milliseconds timeout)
    : connection_(std::move(connection)),
      clock_(clock),
      timeout_(timeout),
      times_(std::chrono::duration<double>(timeout).count()) {
    connect(connection_.get(), &WaylandConnection::listed, this, &WaylandIdleWatch::setUp);
    connect(connection_.get(), &WaylandConnection::globalAdded, this, [this] {
        if (connection_->isListed()) {
            setUp();
        }
    });
    connect(connection_.get(), &WaylandConnection::globalRemoved, this,
            &WaylandIdleWatch::onGlobalRemoved);
    connect(connection_.get(), &WaylandConnection::broke, this, [this] { tearDown(); });
    if (connection_->isListed()) {
        setUp();
    }
}

WaylandIdleWatch::~WaylandIdleWatch() {
    tearDown();
}

const char* WaylandIdleWatch::protocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::extIdleNotify:
            return "ext_idle_notify_v1";
        case Protocol::kwinIdle:
            return "org_kde_kwin_idle";
        case Protocol::none:
            break;
    }
    return "none";
}

std::optional<double> WaylandIdleWatch::idleSeconds() {
    // Events that arrived since the event loop last looked count too.
    connection_->dispatch();
    if (protocol_ == Protocol::none) {
        return std::nullopt;
    }
    return times_.idleSeconds(clock_.uptime());
}

bool WaylandIdleWatch::isUnavailable() const {
    return connection_->isBroken() || (connection_->isListed() && protocol_ == Protocol::none);
}

void WaylandIdleWatch::setUp() {
    if (protocol_ != Protocol::none || connection_->isBroken()) {
        return;
    }
    const std::optional<WaylandConnection::Global> seat = connection_->global("wl_seat");
    if (!seat) {
        return;
    }
    const auto timeoutMs = static_cast<std::uint32_t>(timeout_.count());
    if (auto manager = connection_->global(ext_idle_notifier_v1_interface.name)) {
        seat_ = static_cast<wl_seat*>(connection_->bind(*seat, &wl_seat_interface, 1));
        notifier_ = static_cast<ext_idle_notifier_v1*>(
            connection_->bind(*manager, &ext_idle_notifier_v1_interface, 1));
        notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, timeoutMs, seat_);
        static const ext_idle_notification_v1_listener listener = {
            .idled = &WaylandIdleWatch::onIdled,
            .resumed = &WaylandIdleWatch::onResumed,
        };
        ext_idle_notification_v1_add_listener(notification_, &listener, this);
        protocol_ = Protocol::extIdleNotify;
        managerName_ = manager->name;
    } else if (auto kwin = connection_->global(org_kde_kwin_idle_interface.name)) {
        seat_ = static_cast<wl_seat*>(connection_->bind(*seat, &wl_seat_interface, 1));
        kwinIdle_ = static_cast<org_kde_kwin_idle*>(
            connection_->bind(*kwin, &org_kde_kwin_idle_interface, 1));
        kwinTimeout_ = org_kde_kwin_idle_get_idle_timeout(kwinIdle_, seat_, timeoutMs);
        static const org_kde_kwin_idle_timeout_listener listener = {
            .idle = &WaylandIdleWatch::onKwinIdle,
            .resumed = &WaylandIdleWatch::onKwinResumed,
        };
        org_kde_kwin_idle_timeout_add_listener(kwinTimeout_, &listener, this);
        protocol_ = Protocol::kwinIdle;
        managerName_ = kwin->name;
    } else {
        return;
    }
    seatName_ = seat->name;
    // The compositor counts the timeout from now, so the seat starts out as not idle.
    times_.resumed();
    wl_display_flush(connection_->display());
}

void WaylandIdleWatch::tearDown() {
    if (notification_ != nullptr) {
        ext_idle_notification_v1_destroy(notification_);
        notification_ = nullptr;
    }
    if (notifier_ != nullptr) {
        ext_idle_notifier_v1_destroy(notifier_);
        notifier_ = nullptr;
    }
    if (kwinTimeout_ != nullptr) {
        org_kde_kwin_idle_timeout_release(kwinTimeout_);
        kwinTimeout_ = nullptr;
    }
    if (kwinIdle_ != nullptr) {
        org_kde_kwin_idle_destroy(kwinIdle_);
        kwinIdle_ = nullptr;
    }
    if (seat_ != nullptr) {
        if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(seat_);
        } else {
            wl_seat_destroy(seat_);
        }
        seat_ = nullptr;
    }
    protocol_ = Protocol::none;
    seatName_ = 0;
    managerName_ = 0;
    times_.resumed();
    if (!connection_->isBroken()) {
        wl_display_flush(connection_->display());
    }
}

void WaylandIdleWatch::onGlobalRemoved(std::uint32_t name) {
    if (protocol_ != Protocol::none && (name == seatName_ || name == managerName_)) {
        tearDown();
        setUp();
    }
}

void WaylandIdleWatch::onIdled(void* data, ext_idle_notification_v1* /*notification*/) {
    auto* self = static_cast<WaylandIdleWatch*>(data);
    self->times_.idled(self->clock_.uptime());
}

void WaylandIdleWatch::onResumed(void* data, ext_idle_notification_v1* /*notification*/) {
    static_cast<WaylandIdleWatch*>(data)->times_.resumed();
}

void WaylandIdleWatch::onKwinIdle(void* data, org_kde_kwin_idle_timeout* /*timeout*/) {
    auto* self = static_cast<WaylandIdleWatch*>(data);
    self->times_.idled(self->clock_.uptime());
}

void WaylandIdleWatch::onKwinResumed(void* data, org_kde_kwin_idle_timeout* /*timeout*/) {
    static_cast<WaylandIdleWatch*>(data)->times_.resumed();
}

}  // namespace vertavo
