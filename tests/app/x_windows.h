#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace vertavo::testing {

// One window on the X server, as another client sees it.
struct XWindow {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    bool topLevel = false;  // a direct child of the root window
    QString title;          // _NET_WM_NAME, else WM_NAME
    qint64 pid = 0;         // _NET_WM_PID, 0 when the window has none
    QRect geometry;         // in root coordinates
    bool viewable = false;  // mapped, and every ancestor too
    bool overrideRedirect = false;
    bool undecorated = false;  // Motif hints ask for no decorations

    // No frame of a window manager would be drawn around it: a popup or a frameless window.
    [[nodiscard]] bool frameless() const { return overrideRedirect || undecorated; }
};

// A connection of the test's own to an X server, for looking at other clients' windows.
class XDisplay {
  public:
    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Connects to `display` (":N"); returns an error text, empty on success.
    QString open(const QString& display);

    // Every window of the tree below the root, parents before children.
    [[nodiscard]] std::vector<XWindow> windows() const;
    // The viewable windows of one process.
    [[nodiscard]] std::vector<XWindow> visibleWindowsOf(qint64 pid) const;
    // The viewable window of `pid` titled `title`, if there is one.
    [[nodiscard]] std::optional<XWindow> visibleWindow(qint64 pid, const QString& title) const;

    // True while some client owns the selection (for example the tray's _NET_SYSTEM_TRAY_S0).
    [[nodiscard]] bool selectionOwned(const char* selection) const;
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void requestClose(std::uint32_t window) const;
    [[nodiscard]] QSize screenSize() const;
    // The lightness (0 to 1, the mean of the brightest and the darkest channel) of what the
    // screen shows at `point` (root coordinates); nothing when it cannot be read.
    [[nodiscard]] std::optional<double> lightnessAt(QPoint point) const;

    // What a window manager publishes on the root window: the work area of the first desktop
    // (_NET_WORKAREA), the active window (_NET_ACTIVE_WINDOW) and the managed windows that
    // taskbars and window lists show (_NET_CLIENT_LIST). Nothing or empty without one.
    [[nodiscard]] std::optional<QRect> workArea() const;
    [[nodiscard]] std::uint32_t activeWindow() const;
    [[nodiscard]] std::vector<std::uint32_t> clientList() const;
    // The window that has the keyboard focus (XCB_NONE or the root when none has).
    [[nodiscard]] std::uint32_t inputFocus() const;
    // The root's children from the bottom of the stack to the top.
    [[nodiscard]] std::vector<std::uint32_t> stackingOrder() const;
    // The top-level window (a child of the root) that holds `window`, or `window` itself.
    [[nodiscard]] std::uint32_t topLevelOf(std::uint32_t window) const;

  private:
    [[nodiscard]] std::uint32_t atom(const char* name) const;
    [[nodiscard]] std::vector<std::uint32_t> rootCardinals(const char* name) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
};

// Moves the real pointer to `point` and presses and releases `button` there (xdotool); button 0
// only moves the pointer. Returns an error text, empty on success.
QString xClick(const QString& display, QPoint point, int button = 1);

}  // namespace vertavo::testing
