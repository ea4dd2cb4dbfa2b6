#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <optional>

namespace vertavo {

class DesktopCompositing;

// The popover: a frameless popup holding the tray's content. It closes on a click elsewhere
// (the popup's grab turns that click into a close, so a click on the tray icon while it is open
// only closes it) and on Escape.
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
    explicit PopoverWindow(QWidget* content, QWidget* parent = nullptr);

    // Asked at every showing; without one the panel is square.
    void setCompositing(const DesktopCompositing* compositing);
    [[nodiscard]] bool isTranslucent() const;

    // Shows the popover under the tray icon when its place is known, else under the pointer,
    // kept on that screen's usable area.
    void showNear(std::optional<QRect> icon);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Translucent with room for the shadow where the desktop composites, opaque otherwise.
    void followCompositing();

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
