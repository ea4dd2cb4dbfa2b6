/*
 * Reads the state of an X server over a connection of its own: a query sends an xcb request, waits
 * for the reply and turns it into plain values. open() has to succeed first; until then the
 * connection is null and the public queries give an empty result or, in topLevelOf(), the window
 * itself. windows() walks the whole tree, and the lookups by process and title filter its list.
 * Other clients' windows can vanish between two requests, so a missing reply is treated as
 * "nothing there". xClick() stands apart and runs xdotool.
 */
#include "app/x_windows.h"

#include <xcb/xcb.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vertavo::testing {
namespace {

// xcb replies are malloc'ed.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// May hold null: the reply calls here pass no place for an error, so a failed request shows only
// as a null reply.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Value 2: the bit in the first word of the Motif hints that says the decorations word counts.
constexpr std::uint32_t kMotifDecorationsFlag = 1U << 1U;

}  // namespace

XDisplay::~XDisplay() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

QString XDisplay::open(const QString& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    // xcb_connect() does not return null on failure, so the error has to be asked for, and even a
    // failed connection must be released. Setting the pointer back to null keeps the destructor
    // from releasing it again.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return QStringLiteral("cannot connect to the X server %1").arg(display);
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The display text can name a screen, as ":1.0" does; the iterator moves on to that one.
    // Screen 0 leaves it at the first.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    root_ = it.data->root;
    return {};
}

std::uint32_t XDisplay::atom(const char* name) const {
    // The 0 means "not only if it exists": the server creates an atom that is new to it, so
    // XCB_ATOM_NONE comes back only when the request failed.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

std::vector<XWindow> XDisplay::windows() const {
    std::vector<XWindow> found;
    if (connection_ == nullptr) {
        return found;
    }
    // Each atom costs a round trip to the server, so the four are asked for once before the walk
    // and not per window.
    const std::uint32_t netWmName = atom("_NET_WM_NAME");
    const std::uint32_t utf8 = atom("UTF8_STRING");
    const std::uint32_t netWmPid = atom("_NET_WM_PID");
    const std::uint32_t motifHints = atom("_MOTIF_WM_HINTS");

    // The length counts units of four bytes, so at most 1024 * 4 = 4096 bytes of a value are read
    // and a longer title is cut there. A property stored with another type than the one asked for
    // comes back with an empty value.
    auto property = [&](std::uint32_t window, std::uint32_t name, std::uint32_t type) {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1024), nullptr));
    };

    // Windows whose children are still to be read, used as a stack. A child goes on it only after
    // it was added to `found`, which puts parents before their children in the result. The root
    // itself is not listed.
    std::vector<std::uint32_t> pending{root_};
    while (!pending.empty()) {
        const std::uint32_t parent = pending.back();
        pending.pop_back();
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
        if (!tree) {
            continue;  // gone meanwhile
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            XWindow w;
            w.id = children[i];
            w.parent = parent;
            w.topLevel = parent == root_;
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, w.id), nullptr));
            const Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, w.id), nullptr));
            const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, w.id, root_, 0, 0), nullptr));
            // A window that went away since the tree was read fails here. It is not put on
            // `pending` either, so nothing below it is looked at.
            if (!attributes || !geometry || !origin) {
                continue;
            }
            w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            w.overrideRedirect = attributes->override_redirect != 0;
            // The geometry reply's own position is relative to the parent, so the corner comes
            // from translating the window's (0, 0) to the root.
            w.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

            auto name = property(w.id, netWmName, utf8);
            // WM_NAME is asked for only when the UTF-8 title is absent or empty; it is taken in
            // whatever type it has and read as UTF-8 too.
            if (!name || xcb_get_property_value_length(name.get()) == 0) {
                name = property(w.id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
            }
            if (name) {
                w.title =
                    QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                      xcb_get_property_value_length(name.get()));
            }
            const auto pid = property(w.id, netWmPid, XCB_ATOM_CARDINAL);
            // Without this check of format and length the read of one 32-bit value could go past
            // the reply's data; pid then stays 0.
            if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
                w.pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
            }
            const auto motif = property(w.id, motifHints, motifHints);
            // Word 0 holds the flags and word 2 the decorations, so three words (12 bytes) are
            // needed. Flags 2 with decorations 0 give an undecorated window; with flags 0 the
            // decorations word does not count, whatever it holds.
            if (motif && motif->format == 32 && xcb_get_property_value_length(motif.get()) >= 12) {
                const auto* hints =
                    static_cast<const std::uint32_t*>(xcb_get_property_value(motif.get()));
                w.undecorated = (hints[0] & kMotifDecorationsFlag) != 0 && hints[2] == 0;
            }
            found.push_back(w);
            pending.push_back(w.id);
        }
    }
    return found;
}

std::vector<XWindow> XDisplay::visibleWindowsOf(qint64 pid) const {
    std::vector<XWindow> mine;
    for (const XWindow& w : windows()) {
        if (w.pid == pid && w.viewable) {
            mine.push_back(w);
        }
    }
    return mine;
}

std::optional<XWindow> XDisplay::visibleWindow(qint64 pid, const QString& title) const {
    // Walks the tree anew on each call. The title must match exactly, and when several windows
    // share it, the first one in the order of windows() is returned.
    for (const XWindow& w : visibleWindowsOf(pid)) {
        if (w.title == title) {
            return w;
        }
    }
    return std::nullopt;
}

bool XDisplay::selectionOwned(const char* selection) const {
    if (connection_ == nullptr) {
        return false;
    }
    const Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

void XDisplay::requestClose(std::uint32_t window) const {
    if (connection_ == nullptr) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it has selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // No reply is waited for here, so without the flush the event could stay in xcb's output
    // buffer.
    xcb_flush(connection_);
}

QSize XDisplay::screenSize() const {
    if (connection_ == nullptr) {
        return {};
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

std::vector<std::uint32_t> XDisplay::rootCardinals(const char* name) const {
    if (connection_ == nullptr) {
        return {};
    }
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom(name), XCB_ATOM_ANY, 0, 4096),
        nullptr));
    // A property that is not set comes back with format 0, so this also covers a root window on
    // which nothing was published.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 16 bytes are 4 values, which is one desktop's work area.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return {values, values + count};
}

std::optional<QRect> XDisplay::workArea() const {
    const std::vector<std::uint32_t> area = rootCardinals("_NET_WORKAREA");
    if (area.size() < 4) {
        return std::nullopt;
    }
    return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3]));
}

std::uint32_t XDisplay::activeWindow() const {
    const std::vector<std::uint32_t> active = rootCardinals("_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

std::vector<std::uint32_t> XDisplay::clientList() const {
    return rootCardinals("_NET_CLIENT_LIST");
}

std::uint32_t XDisplay::inputFocus() const {
    if (connection_ == nullptr) {
        return 0;
    }
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return reply ? reply->focus : 0;
}

std::vector<std::uint32_t> XDisplay::stackingOrder() const {
    if (connection_ == nullptr) {
        return {};
    }
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

std::uint32_t XDisplay::topLevelOf(std::uint32_t window) const {
    std::uint32_t current = window;
    // Climbs one parent per round trip. If client 9 sits in frame 5 and frame 5 in the root, 9
    // leads to 5, whose parent is the root, so 5 is returned. The root and 0 come back unchanged,
    // and a window that vanishes on the way ends the climb at the last id reached.
    while (connection_ != nullptr && current != 0 && current != root_) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return current;
}

QString xClick(const QString& display, QPoint point, int button) {
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    xdotool.setProcessEnvironment(environment);
    // --sync is left out: it waits forever when the pointer is already there.
    QStringList arguments{QStringLiteral("mousemove"), QString::number(point.x()),
                          QString::number(point.y())};
    // Move and click go into one xdotool run, so the click follows the move.
    if (button > 0) {
        arguments << QStringLiteral("click") << QString::number(button);
    }
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(5000)) {
        xdotool.kill();
        xdotool.waitForFinished(1000);
        return QStringLiteral("xdotool did not finish");
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        return QStringLiteral("xdotool failed: ") +
               QString::fromLocal8Bit(xdotool.readAllStandardError());
    }
    return {};
}

std::optional<double> XDisplay::lightnessAt(QPoint point) const {
    if (connection_ == nullptr) {
        return std::nullopt;
    }
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                          static_cast<std::int16_t>(point.x()),
                                          static_cast<std::int16_t>(point.y()), 1, 1, ~0U),
                            nullptr);
    // The server refuses a point outside the screen, which ends here as a null reply.
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<double> lightness;
    // A 24-bit screen sends each pixel as four bytes: blue, green, red, unused.
    if (reply->depth >= 24 && xcb_get_image_data_length(reply) >= 4) {
        const std::uint8_t* data = xcb_get_image_data(reply);
        const int high = std::max({data[0], data[1], data[2]});
        const int low = std::min({data[0], data[1], data[2]});
        // Channel bytes 51, 102 and 204 give (204 + 51) / 2 = 127.5, and divided by 255 a
        // lightness of 0.5.
        lightness = (high + low) / 2.0 / 255.0;
    }
    std::free(reply);
    return lightness;
}

}  // namespace vertavo::testing
