#include "platform/linux/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vertavo {

std::unique_ptr<WaylandConnection> WaylandConnection::connectToSession(QString* error) {
    const auto report = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
    };
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        report(QStringLiteral("WAYLAND_DISPLAY is not set"));
        return nullptr;
    }
    // A WAYLAND_SOCKET handed to this process belongs to one connection, Qt's if any: the
    // client library would take it in place of the named display.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) {
        report(QStringLiteral("WAYLAND_SOCKET is set; it is meant for one connection only"));
        return nullptr;
    }
    wl_display* display = wl_display_connect(name.constData());
    if (display == nullptr) {
        report(
            QStringLiteral("cannot connect to Wayland display %1: %2")
                .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    return std::unique_ptr<WaylandConnection>(new WaylandConnection(display));
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
    static const wl_registry_listener registryListener = {
        .global = &WaylandConnection::onGlobal,
        .global_remove = &WaylandConnection::onGlobalRemove,
    };
    static const wl_callback_listener syncListener = {.done = &WaylandConnection::onListed};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The reply to a sync comes after every global the compositor announces for a new registry.
    sync_ = wl_display_sync(display_);
    wl_callback_add_listener(sync_, &syncListener, this);
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &WaylandConnection::dispatch);
    wl_display_flush(display_);
}

WaylandConnection::~WaylandConnection() {
    notifier_.reset();
    if (sync_ != nullptr) {
        wl_callback_destroy(sync_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    wl_display_disconnect(display_);
}

std::optional<WaylandConnection::Global> WaylandConnection::global(const char* interface) const {
    const auto found = std::find_if(globals_.begin(), globals_.end(), [interface](const Global& g) {
        return g.interface == interface;
    });
    if (found == globals_.end()) {
        return std::nullopt;
    }
    return *found;
}

void* WaylandConnection::bind(const Global& global, const wl_interface* interface,
                              std::uint32_t version) {
    void* proxy =
        wl_registry_bind(registry_, global.name, interface, std::min(version, global.version));
    wl_display_flush(display_);
    return proxy;
}

void WaylandConnection::dispatch() {
    if (broken_) {
        return;
    }
    const QPointer<WaylandConnection> self(this);
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            fail(QStringLiteral("Wayland connection lost: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(wl_display_get_error(display_)))));
            return;
        }
        if (self.isNull()) {
            return;
        }
    }
    // A full socket (EAGAIN) keeps the rest queued for the next round.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        fail(QStringLiteral("Wayland connection lost: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    pollfd ready{.fd = wl_display_get_fd(display_), .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 0) > 0) {
        if (wl_display_read_events(display_) < 0) {
            fail(QStringLiteral("Wayland connection lost: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0 && !self.isNull()) {
        fail(QStringLiteral("Wayland connection lost: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(wl_display_get_error(display_)))));
    }
}

void WaylandConnection::fail(const QString& reason) {
    if (broken_) {
        return;
    }
    broken_ = true;
    notifier_->setEnabled(false);
    emit broke(reason);
}

void WaylandConnection::onGlobal(void* data, wl_registry* /*registry*/, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const Global added{name, QByteArray(interface), version};
    self->globals_.push_back(added);
    emit self->globalAdded(added);
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    std::erase_if(self->globals_, [name](const Global& g) { return g.name == name; });
    emit self->globalRemoved(name);
}

void WaylandConnection::onListed(void* data, wl_callback* callback, std::uint32_t /*serial*/) {
    auto* self = static_cast<WaylandConnection*>(data);
    wl_callback_destroy(callback);
    self->sync_ = nullptr;
    self->listed_ = true;
    emit self->listed();
}

}  // namespace vertavo
