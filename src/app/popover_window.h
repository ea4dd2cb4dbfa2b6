#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <optional>

namespace vertavo {

// The popover: a frameless popup holding the tray's content. It closes on a click elsewhere
// (the popup's grab turns that click into a close, so a click on the tray icon while it is open
// only closes it), on Escape, and when the application loses the focus: an X client's grab
// never sees a click on a Wayland shell's own panel or background, but the shell takes the
// focus with that click.
class PopoverWindow final : public QWidget {
    Q_OBJECT

  public:
    // Takes `content` as its only child.
    explicit PopoverWindow(QWidget* content, QWidget* parent = nullptr);

    // Shows the popover by the tray icon when its place is known, else by the point the tray
    // sent, else at the tray's end of the panel (see popoverPosition), on that screen.
    void showNear(std::optional<QRect> icon, std::optional<QPoint> activation);

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool activeSinceShown_ = false;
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
