/*
 * Gives a window its place through the Plasma shell protocol, on the Wayland connection that Qt
 * already has open. create() makes one blocking round trip to look for the protocol and returns an
 * object only if the shell was bound. shown() then ties a shell surface to the window's current
 * Wayland surface and sends the position; hiding() and the destructor give it up. surface_ and
 * plasmaSurface_ are set and cleared together.
 */
#include "platform/linux/plasma_island_placement.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QWindow>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "plasma-shell-client-protocol.h"

namespace vertavo {

namespace {

struct Found {
    org_kde_plasma_shell* shell = nullptr;
    unsigned version = 0;
};

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
    auto* found = static_cast<Found*>(data);
    if (found->shell == nullptr &&
        std::strcmp(interface, org_kde_plasma_shell_interface.name) == 0) {
        // The lower of the two versions is bound, as asking for more than either side knows is a
        // protocol error: 8 offered and 6 in the generated header give 6.
        found->version = std::min<unsigned>(
            version, static_cast<unsigned>(org_kde_plasma_shell_interface.version));
        found->shell = static_cast<org_kde_plasma_shell*>(
            wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, found->version));
    }
}

// libwayland aborts on an event whose handler is null, so this one must exist although it does
// nothing.
void removed(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener registryListener{announced, removed};

QPlatformNativeInterface* qtNative() {
    return QGuiApplication::platformNativeInterface();
}

}  // namespace

std::unique_ptr<PlasmaIslandPlacement> PlasmaIslandPlacement::create() {
    if (QGuiApplication::platformName() != QLatin1String("wayland") || qtNative() == nullptr) {
        return nullptr;
    }
    auto* display =
        static_cast<wl_display*>(qtNative()->nativeResourceForIntegration("wl_display"));
    if (display == nullptr) {
        return nullptr;
    }
    // Our objects live on a queue of our own, so the round trip here dispatches none of Qt's
    // events; the shell sends its surfaces nothing the island needs.
    wl_event_queue* queue = wl_display_create_queue(display);
    // Objects made through the wrapper start on its queue, and the shell bound from the registry
    // inherits it. Moving the registry after its creation would leave a gap in which its events
    // could land on Qt's queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    Found found;
    wl_registry_add_listener(registry, &registryListener, &found);
    const int answered = wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    // The shell may have been bound before the round trip failed, so it is given up here too,
    // ahead of the queue it is attached to.
    if (answered < 0 || found.shell == nullptr) {
        if (found.shell != nullptr) {
            org_kde_plasma_shell_destroy(found.shell);
        }
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    return std::unique_ptr<PlasmaIslandPlacement>(
        new PlasmaIslandPlacement(display, queue, found.shell, found.version));
}

PlasmaIslandPlacement::PlasmaIslandPlacement(wl_display* display, wl_event_queue* queue,
                                             org_kde_plasma_shell* shell, unsigned version)
    : display_(display), queue_(queue), shell_(shell), version_(version) {}

PlasmaIslandPlacement::~PlasmaIslandPlacement() {
    // Shell surface, shell, queue: a queue must outlive the proxies attached to it.
    release();
    org_kde_plasma_shell_destroy(shell_);
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
}

void PlasmaIslandPlacement::shown(QWindow& window, QPoint topLeft) {
    auto* surface =
        static_cast<wl_surface*>(qtNative()->nativeResourceForWindow("surface", &window));
    if (surface == nullptr) {
        return;
    }
    // A repeated call for the same surface only moves it; role and flags are sent once per
    // surface.
    if (surface != surface_) {
        release();
        surface_ = surface;
        plasmaSurface_ = org_kde_plasma_shell_get_surface(shell_, surface);
        // A notification: kept above normal windows and given no keyboard focus.
        org_kde_plasma_surface_set_role(plasmaSurface_, ORG_KDE_PLASMA_SURFACE_ROLE_NOTIFICATION);
        // A request newer than the bound version is a protocol error, which would end the
        // connection that Qt shares.
        if (version_ >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_TASKBAR_SINCE_VERSION) {
            org_kde_plasma_surface_set_skip_taskbar(plasmaSurface_, 1);
        }
        if (version_ >= ORG_KDE_PLASMA_SURFACE_SET_PANEL_TAKES_FOCUS_SINCE_VERSION) {
            org_kde_plasma_surface_set_panel_takes_focus(plasmaSurface_, 0);
        }
        if (version_ >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION) {
            org_kde_plasma_surface_set_skip_switcher(plasmaSurface_, 1);
        }
    }
    org_kde_plasma_surface_set_position(plasmaSurface_, topLeft.x(), topLeft.y());
    // Before Qt's first frame of the window, which makes the compositor map it.
    wl_display_flush(display_);
}

void PlasmaIslandPlacement::hiding(QWindow& /*window*/) {
    release();
    wl_display_flush(display_);
}

void PlasmaIslandPlacement::release() {
    if (plasmaSurface_ != nullptr) {
        org_kde_plasma_surface_destroy(plasmaSurface_);
    }
    plasmaSurface_ = nullptr;
    surface_ = nullptr;
}

}  // namespace vertavo
