#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct wl_callback;
struct wl_display;
struct wl_interface;
struct wl_registry;
class QSocketNotifier;

namespace vertavo {

// A Wayland client connection of the program's own to the session's compositor, whatever window
// system Qt itself uses: on X11 (Xwayland) the program can still ask the compositor for what only
// Wayland offers. It lives on the thread that made it (the main thread); the compositor's events
// are read when its socket has data, so nothing here waits for the compositor.
class WaylandConnection final : public QObject {
    Q_OBJECT

  public:
    struct Global {
        std::uint32_t name = 0;
        QByteArray interface;
        std::uint32_t version = 0;
    };

    // Connects to the compositor named by WAYLAND_DISPLAY. Null when the variable is unset or
    // the connection fails; `error` then says why.
    [[nodiscard]] static std::unique_ptr<WaylandConnection> connectToSession(
        QString* error = nullptr);
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    [[nodiscard]] wl_display* display() const { return display_; }
    // The globals advertised so far, in the compositor's order.
    [[nodiscard]] const std::vector<Global>& globals() const { return globals_; }
    [[nodiscard]] std::optional<Global> global(const char* interface) const;
    // True once the compositor's first listing of its globals is complete.
    [[nodiscard]] bool isListed() const { return listed_; }
    // True after a protocol or socket error: the connection is dead for good.
    [[nodiscard]] bool isBroken() const { return broken_; }

    // Binds `global` as `interface` at the lower of `version` and the advertised version. The
    // caller owns the proxy and destroys it before this connection.
    void* bind(const Global& global, const wl_interface* interface, std::uint32_t version);

    // Sends what is queued and handles whatever the compositor has sent, without waiting.
    void dispatch();

  signals:
    void listed();
    void globalAdded(const vertavo::WaylandConnection::Global& global);
    void globalRemoved(std::uint32_t name);
    void broke(const QString& reason);

  private:
    explicit WaylandConnection(wl_display* display);
    void fail(const QString& reason);

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void onListed(void* data, wl_callback* callback, std::uint32_t serial);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_callback* sync_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Global> globals_;
    bool listed_ = false;
    bool broken_ = false;
};

}  // namespace vertavo
