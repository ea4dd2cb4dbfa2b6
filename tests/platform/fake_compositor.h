#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vertavo::testing {

// A Wayland compositor of the test's own, on a socket in the caller's XDG_RUNTIME_DIR: it
// advertises a seat and the idle protocols asked for, records the idle notifications clients
// make and sends them idled and resumed when the test says so. It runs on the caller's thread:
// pump() handles what clients sent and flushes what it sends them.
class FakeCompositor {
  public:
    struct Offer {
        bool seat = true;
        bool extIdleNotify = false;
        bool kwinIdle = false;
    };
    // One notification a client made, with the timeout it asked for in milliseconds.
    struct Notification {
        bool kwin = false;
        std::uint32_t timeoutMs = 0;
        bool destroyed = false;
    };

    explicit FakeCompositor(Offer offer);
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    // The socket's name for WAYLAND_DISPLAY; empty when the compositor could not start.
    [[nodiscard]] QString socketName() const;
    void pump();
    [[nodiscard]] std::vector<Notification> notifications() const;
    // Sends idled (or resumed) on every live notification.
    void sendIdled();
    void sendResumed();
    // Takes the idle protocols' globals away, as a compositor may.
    void withdrawIdleProtocols();

    struct State;  // the server's objects, kept out of this header

  private:
    std::unique_ptr<State> state_;
};

}  // namespace vertavo::testing
