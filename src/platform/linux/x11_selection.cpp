#include "platform/linux/x11_selection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vertavo {

namespace {

// Qt's own X connection; none when the program does not run on X11.
QNativeInterface::QX11Application* qtX11() {
    // A QCoreApplication alone has no window system to ask.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && x11->connection() != nullptr ? x11 : nullptr;
}

}  // namespace

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The first `count` cardinals of `window`'s property `atom`; empty when it has fewer.
std::vector<uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom,
                                uint32_t count) {
    if (atom == XCB_ATOM_NONE) {
        return {};
    }
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, count);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < static_cast<int>(count * 4)) {
        return {};
    }
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + count};
}

}  // namespace

std::optional<QMargins> x11ReservedEdges() {
    QNativeInterface::QX11Application* x11 = qtX11();
    if (x11 == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t partial = internAtom(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = internAtom(connection, "_NET_WM_STRUT");
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr),
        &std::free);
    if (!tree) {
        return std::nullopt;
    }
    QMargins reserved;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        // left, right, top, bottom come first in both properties.
        std::vector<uint32_t> strut = cardinals(connection, children[i], partial, 12);
        if (strut.empty()) {
            strut = cardinals(connection, children[i], plain, 4);
        }
        if (strut.size() < 4) {
            continue;
        }
        reserved.setLeft(std::max(reserved.left(), static_cast<int>(strut[0])));
        reserved.setRight(std::max(reserved.right(), static_cast<int>(strut[1])));
        reserved.setTop(std::max(reserved.top(), static_cast<int>(strut[2])));
        reserved.setBottom(std::max(reserved.bottom(), static_cast<int>(strut[3])));
    }
    return reserved;
}

bool x11ServerIsXwayland() {
    QNativeInterface::QX11Application* x11 = qtX11();
    if (x11 == nullptr) {
        return false;
    }
    // Xwayland names its outputs XWAYLAND0, XWAYLAND1, …; from version 23.1 on it also has an
    // extension of that name.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (std::any_of(screens.begin(), screens.end(), [](const QScreen* screen) {
            return screen->name().startsWith(QLatin1String("XWAYLAND"));
        })) {
        return true;
    }
    static constexpr char kExtension[] = "XWAYLAND";
    const xcb_query_extension_cookie_t cookie =
        xcb_query_extension(x11->connection(), sizeof kExtension - 1, kExtension);
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(x11->connection(), cookie, nullptr), &std::free);
    return reply && reply->present != 0;
}

std::optional<bool> x11ScreenSelectionOwned(const char* prefix) {
    QNativeInterface::QX11Application* x11 = qtX11();
    if (x11 == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
    const int screen = x11->display() != nullptr ? DefaultScreen(x11->display()) : 0;
    const QByteArray name = QByteArray(prefix) + QByteArray::number(screen);
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;  // no client ever claimed the selection
    }
    const xcb_get_selection_owner_cookie_t ownerCookie =
        xcb_get_selection_owner(connection, atom->atom);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace vertavo
