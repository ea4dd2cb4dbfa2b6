// Only the server side of Wayland here: its headers clash with the client's. Each protocol's
// request table shares its name with the protocol's description, hence `struct` before it.
#include "platform/fake_compositor.h"

#include <wayland-server.h>

#include "ext-idle-notify-v1-server-protocol.h"
#include "idle-server-protocol.h"

namespace vertavo::testing {

// Runs a Wayland server inside the test process and keeps a record of the idle notifications its
// clients create. A client binds one of the idle globals, the bind function attaches a request
// table and the shared State pointer to the new resource, and a request for a notification through
// it adds a Live entry. That entry outlives its resource: the destructor callback only marks it,
// so notifications() can still report it. The send methods walk the same entries, while client
// requests are handled only inside pump().
struct FakeCompositor::State {
    wl_display* display = nullptr;
    QString socket;
    // Holds only the globals that withdrawIdleProtocols() takes away; the seat's global is not
    // kept here.
    std::vector<wl_global*> idleGlobals;
    struct Live {
        Notification notification;
        // Null once the resource has been destroyed, and the send methods skip such an entry.
        wl_resource* resource = nullptr;
    };
    // Held by pointer so that a Live keeps its address when the vector grows: libwayland stores
    // that raw address as the resource's user data.
    std::vector<std::unique_ptr<Live>> notifications;
};

namespace {

using State = FakeCompositor::State;

// Serves the destroy and release requests. For a notification this leads on to forget(); the
// notifier's own resource has no destructor callback, so dropping it leaves its notifications
// recorded as live.
void destroyResource(wl_client* /*client*/, wl_resource* resource) {
    wl_resource_destroy(resource);
}

// Does nothing, but the table needs the entry: libwayland aborts the process when a request
// arrives whose table slot is null.
void simulateActivity(wl_client* /*client*/, wl_resource* /*resource*/) {}

// libwayland calls this whenever the resource goes away, whether the client asked for it or its
// connection ended, so the Live must still exist at that time.
void forget(wl_resource* resource) {
    auto* live = static_cast<State::Live*>(wl_resource_get_user_data(resource));
    live->notification.destroyed = true;
    live->resource = nullptr;
}

State::Live* track(State* state, wl_resource* resource, bool kwin, std::uint32_t timeout) {
    auto live = std::make_unique<State::Live>();
    // The order is kwin, timeoutMs, destroyed: an ext-idle-notify request for 5000 ms is stored as
    // {false, 5000, false}.
    live->notification = {kwin, timeout, false};
    live->resource = resource;
    state->notifications.push_back(std::move(live));
    return state->notifications.back().get();
}

const struct ext_idle_notification_v1_interface kNotificationImpl = {.destroy = destroyResource};
const struct org_kde_kwin_idle_timeout_interface kTimeoutImpl = {
    .release = destroyResource, .simulate_user_activity = simulateActivity};

void getNotification(wl_client* client, wl_resource* manager, std::uint32_t id,
                     std::uint32_t timeout, wl_resource* /*seat*/) {
    // The manager's user data is the State pointer that the constructor gave to the global and the
    // bind function passed on.
    auto* state = static_cast<State*>(wl_resource_get_user_data(manager));
    wl_resource* resource = wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id);
    wl_resource_set_implementation(resource, &kNotificationImpl,
                                   track(state, resource, false, timeout), forget);
}

// Works like getNotification(), but this protocol sends the seat before the timeout, so the last
// two parameters change places.
void getTimeout(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* /*seat*/,
                std::uint32_t timeout) {
    auto* state = static_cast<State*>(wl_resource_get_user_data(manager));
    wl_resource* resource = wl_resource_create(client, &org_kde_kwin_idle_timeout_interface, 1, id);
    wl_resource_set_implementation(resource, &kTimeoutImpl, track(state, resource, true, timeout),
                                   forget);
}

const struct ext_idle_notifier_v1_interface kNotifierImpl = {
    .destroy = destroyResource, .get_idle_notification = getNotification};
const struct org_kde_kwin_idle_interface kKwinIdleImpl = {.get_idle_timeout = getTimeout};

void bindSeat(wl_client* client, void* /*data*/, std::uint32_t version, std::uint32_t id) {
    // No seat request is implemented: the idle clients only name the seat.
    wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
}

void bindNotifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kNotifierImpl, data, nullptr);
}

void bindKwinIdle(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &org_kde_kwin_idle_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kKwinIdleImpl, data, nullptr);
}

}  // namespace

FakeCompositor::FakeCompositor(Offer offer) : state_(std::make_unique<State>()) {
    state_->display = wl_display_create();
    // A null name means that no socket could be opened; socket then stays empty, which is how a
    // caller learns of it.
    if (const char* name = wl_display_add_socket_auto(state_->display)) {
        state_->socket = QString::fromLocal8Bit(name);
    }
    if (offer.seat) {
        wl_global_create(state_->display, &wl_seat_interface, 1, nullptr, bindSeat);
    }
    if (offer.extIdleNotify) {
        state_->idleGlobals.push_back(wl_global_create(
            state_->display, &ext_idle_notifier_v1_interface, 1, state_.get(), bindNotifier));
    }
    if (offer.kwinIdle) {
        state_->idleGlobals.push_back(wl_global_create(
            state_->display, &org_kde_kwin_idle_interface, 1, state_.get(), bindKwinIdle));
    }
}

FakeCompositor::~FakeCompositor() {
    // Clients go first, because wl_display_destroy() does not disconnect them. Their resources run
    // forget() here, which works because state_ is destroyed only after this body ends.
    wl_display_destroy_clients(state_->display);
    wl_display_destroy(state_->display);
}

QString FakeCompositor::socketName() const {
    return state_->socket;
}

void FakeCompositor::pump() {
    // A timeout of 0 returns at once when nothing is waiting, so a test has to pump repeatedly
    // while it waits for a client.
    wl_event_loop_dispatch(wl_display_get_event_loop(state_->display), 0);
    wl_display_flush_clients(state_->display);
}

// Returns copies in creation order, destroyed notifications included, so a list taken earlier does
// not change with later requests.
std::vector<FakeCompositor::Notification> FakeCompositor::notifications() const {
    std::vector<Notification> all;
    for (const auto& live : state_->notifications) {
        all.push_back(live->notification);
    }
    return all;
}

// Pays no heed to the timeouts: notifications that asked for 1000 ms and 60000 ms both get the
// event in the same call.
void FakeCompositor::sendIdled() {
    for (const auto& live : state_->notifications) {
        if (live->resource == nullptr) {
            continue;
        }
        if (live->notification.kwin) {
            org_kde_kwin_idle_timeout_send_idle(live->resource);
        } else {
            ext_idle_notification_v1_send_idled(live->resource);
        }
    }
    wl_display_flush_clients(state_->display);
}

void FakeCompositor::sendResumed() {
    for (const auto& live : state_->notifications) {
        if (live->resource == nullptr) {
            continue;
        }
        if (live->notification.kwin) {
            org_kde_kwin_idle_timeout_send_resumed(live->resource);
        } else {
            ext_idle_notification_v1_send_resumed(live->resource);
        }
    }
    wl_display_flush_clients(state_->display);
}

void FakeCompositor::withdrawIdleProtocols() {
    for (wl_global* global : state_->idleGlobals) {
        // Clients are told that the global is gone, but resources they have already bound stay, so
        // earlier notifications can still be sent events.
        wl_global_destroy(global);
    }
    // The pointers are dangling by now; clearing them leaves a second call with nothing to
    // destroy.
    state_->idleGlobals.clear();
    wl_display_flush_clients(state_->display);
}

}  // namespace vertavo::testing
