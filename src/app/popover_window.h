#pragma once

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace vertavo {

class DesktopCompositing;

// How the popover learns of a click elsewhere.
enum class PopoverKind {
    // A popup that grabs the pointer: the grab turns a click elsewhere into a close (so a click
    // on the tray icon while it is open only closes it). What an X11 desktop needs.
    grab,
    // A frameless window the shell focuses, closed when it loses the focus, over a clear
    // window across the rest of the screen that closes it when clicked. Under a Wayland
    // shell's Xwayland an X client's grab never sees a click on the shell's own surfaces and
    // the shell gives no focus to a popup; a click on another window or the shell's menus takes
    // the focus away, and one on the bare desktop lands on the clear window.
    focus,
};

// The popover, holding the tray's content. It closes on a click elsewhere (see PopoverKind), on
// Escape, and when the application loses the focus to another one.
//
// Where the desktop blends translucent windows it is drawn as a rounded panel with a soft shadow
// around it; where none does, as a square panel with a hairline. Its whole area is painted in
// every frame, also while it grows before its content has caught up.
class PopoverWindow final : public QWidget {
    Q_OBJECT

  public:
    // Room around the panel for its shadow, when translucent.
    static constexpr int shadowMargin = 18;
    static constexpr int shadowDrop = 6;

    // Takes `content` as its only child.
    explicit PopoverWindow(QWidget* content, PopoverKind kind = PopoverKind::grab,
                           QWidget* parent = nullptr);

    // What the desktop's panels reserve at the edges of the whole desktop, asked only where the
    // window system tells no usable area (no window manager runs); may be empty.
    using ReservedEdges = std::function<std::optional<QMargins>()>;
    void setReservedEdges(ReservedEdges edges) { reservedEdges_ = std::move(edges); }

    // Asked at every showing; without one the panel is square.
    void setCompositing(const DesktopCompositing* compositing);
    [[nodiscard]] bool isTranslucent() const;

    // Shows the popover by the tray icon when its place is known, else by the point the tray
    // sent, else at the tray's end of the panel (see popoverPosition), on that screen.
    void showNear(std::optional<QRect> icon, std::optional<QPoint> activation);

  protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Translucent with room for the shadow where the desktop composites, opaque otherwise.
    void followCompositing();

    PopoverKind kind_;
    ReservedEdges reservedEdges_;
    // The clear window under a focus popover, while it is shown.
    std::unique_ptr<QWidget> catcher_;
    bool activeSinceShown_ = false;
    const DesktopCompositing* compositing_ = nullptr;
    std::optional<bool> drawnTranslucent_;
    QImage shadow_;
};

// Stands in for the tray when the desktop has none: the same content in a small ordinary
// window titled "Vertavo". The first time it appears it says why there is no icon and how to
// get one.
class StandaloneWindow final : public QWidget {
    Q_OBJECT

  public:
    explicit StandaloneWindow(QWidget* content, QWidget* parent = nullptr);

    // Shows, raises and activates the window.
    void present();
    [[nodiscard]] QWidget* explanation() const { return explanation_; }

  private:
    QWidget* explanation_ = nullptr;
    bool explained_ = false;
};

}  // namespace vertavo
