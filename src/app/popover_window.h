#pragma once

#include <QRect>
#include <QWidget>
#include <optional>

namespace vertavo {

// The popover: a frameless popup holding the tray's content. It closes on a click elsewhere
// (the popup's grab turns that click into a close, so a click on the tray icon while it is open
// only closes it) and on Escape.
class PopoverWindow final : public QWidget {
    Q_OBJECT

  public:
    // Takes `content` as its only child.
    explicit PopoverWindow(QWidget* content, QWidget* parent = nullptr);

    // Shows the popover under the tray icon when its place is known, else under the pointer,
    // kept on that screen's usable area.
    void showNear(std::optional<QRect> icon);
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
