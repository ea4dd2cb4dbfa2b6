/*
 * Asks the X server in two round trips whether a per-screen selection has an owner: first for the
 * atom of the selection's name, then for the owner of that atom. Each reply is waited for, so the
 * caller blocks until the server answers.
 */
#include "platform/linux/x11_selection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vertavo {

std::optional<bool> x11ScreenSelectionOwned(const char* prefix) {
    // A QCoreApplication alone has no window system to ask.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return std::nullopt;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
    const int screen = x11->display() != nullptr ? DefaultScreen(x11->display()) : 0;
    const QByteArray name = QByteArray(prefix) + QByteArray::number(screen);
    // The 1 means only if it exists: asking does not create the atom. On screen 0, "_NET_WM_CM_S"
    // becomes the 13-byte "_NET_WM_CM_S0".
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData());
    // xcb replies are allocated with malloc and belong to the caller, hence the free deleter.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;  // no client ever claimed the selection
    }
    const xcb_get_selection_owner_cookie_t ownerCookie =
        xcb_get_selection_owner(connection, atom->atom);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &std::free);
    // A failed reply counts as not owned.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace vertavo
