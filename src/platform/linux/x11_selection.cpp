#include "platform/linux/x11_selection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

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
