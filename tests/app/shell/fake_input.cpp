// Real pointer input on KWin through its fake-input protocol, for the tests:
//
//   vertavo_test_fake_input ACTION...
//     move X Y      moves the pointer to X, Y (screen coordinates)
//     press B       presses button B (1 left, 2 middle, 3 right)
//     release B     releases it
//     click B       presses and releases it
//     key K         presses and releases the key with Linux key code K (1 is Escape)
//     wait MS       waits MS milliseconds, the connection kept
//
// KWin offers the protocol only to a program whose desktop file names it in
// X-KDE-Wayland-Interfaces with this program's path in Exec. Exit status 0 when every action
// reached the compositor, 1 when it refused or went away, 2 for a bad command line.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

struct Globals {
    org_kde_kwin_fake_input* fakeInput = nullptr;
    unsigned version = 0;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        // Absolute motion needs version 3.
        globals->version = version < 4 ? version : 4;
        globals->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals->version));
    }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

bool parseInt(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

int usage() {
    std::fprintf(stderr,
                 "usage: vertavo_test_fake_input ACTION...\n"
                 "  move X Y | press B | release B | click B | key K | wait MS\n"
                 "  (B: 1 left, 2 middle, 3 right; K: a Linux key code)\n");
    return 2;
}

uint32_t buttonCode(long button) {
    switch (button) {
        case 1:
            return BTN_LEFT;
        case 2:
            return BTN_MIDDLE;
        case 3:
            return BTN_RIGHT;
        default:
            return 0;
    }
}

struct Action {
    enum Kind { move, press, release, keyPress, keyRelease, wait } kind;
    long a = 0;
    long b = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<Action> actions;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        long a = 0;
        long b = 0;
        if (word == "move" && i + 2 < argc && parseInt(argv[i + 1], a) &&
            parseInt(argv[i + 2], b)) {
            actions.push_back({Action::move, a, b});
            i += 2;
        } else if (word == "key" && i + 1 < argc && parseInt(argv[i + 1], a) && a > 0) {
            actions.push_back({Action::keyPress, a, 0});
            actions.push_back({Action::keyRelease, a, 0});
            i += 1;
        } else if (word == "wait" && i + 1 < argc && parseInt(argv[i + 1], a) && a >= 0) {
            actions.push_back({Action::wait, a, 0});
            i += 1;
        } else if ((word == "press" || word == "release" || word == "click") && i + 1 < argc &&
                   parseInt(argv[i + 1], a) && buttonCode(a) != 0) {
            if (word != "release") {
                actions.push_back({Action::press, a, 0});
            }
            if (word != "press") {
                actions.push_back({Action::release, a, 0});
            }
            i += 1;
        } else {
            return usage();
        }
    }
    if (actions.empty()) {
        return usage();
    }

    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "vertavo_test_fake_input: cannot connect to the Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.fakeInput == nullptr || globals.version < 3) {
        std::fprintf(stderr,
                     "vertavo_test_fake_input: the compositor offers no org_kde_kwin_fake_input "
                     "(version 3) to this program\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "Vertavo tests",
                                         "drives the pointer in a test session");
    int status = 0;
    for (const Action& action : actions) {
        switch (action.kind) {
            case Action::move:
                org_kde_kwin_fake_input_pointer_motion_absolute(
                    globals.fakeInput, wl_fixed_from_int(action.a), wl_fixed_from_int(action.b));
                break;
            case Action::keyPress:
            case Action::keyRelease:
                if (globals.version < 4) {
                    std::fprintf(stderr, "vertavo_test_fake_input: keys need version 4\n");
                    status = 1;
                    break;
                }
                org_kde_kwin_fake_input_keyboard_key(
                    globals.fakeInput, static_cast<uint32_t>(action.a),
                    action.kind == Action::keyPress ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                    : WL_KEYBOARD_KEY_STATE_RELEASED);
                break;
            case Action::wait:
                std::this_thread::sleep_for(std::chrono::milliseconds(action.a));
                break;
            case Action::press:
            case Action::release:
                org_kde_kwin_fake_input_button(globals.fakeInput, buttonCode(action.a),
                                               action.kind == Action::press
                                                   ? WL_POINTER_BUTTON_STATE_PRESSED
                                                   : WL_POINTER_BUTTON_STATE_RELEASED);
                break;
        }
        // Each event reaches the compositor before the next is sent.
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "vertavo_test_fake_input: the compositor closed the connection\n");
            status = 1;
            break;
        }
    }
    org_kde_kwin_fake_input_destroy(globals.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
