#pragma once

#include "notch/desktop_compositing.h"
#include "notch/island_layout.h"
#include "notch/island_window_placement.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace vertavo {

// The window that carries the island: frameless, translucent, above other windows, on every
// workspace, never focused and never activating the application. It is created once, hidden
// (not closed) between presentations and reconfigured at every presentation.
class IslandPanel final : public QWidget {
    Q_OBJECT
  public:
    // `compositing` must outlive the panel, and so must `placement` where the desktop needs
    // one to place the window (null elsewhere).
    explicit IslandPanel(const DesktopCompositing& compositing,
                         IslandWindowPlacement* placement = nullptr, QWidget* parent = nullptr);

    // Applies every window property; called at each presentation, also on a reused panel.
    void configure();
    // Puts the panel on `screen` with the frame computed from `layout`, without repainting.
    void place(const IslandScreen& screen, const IslandLayout& layout);
    // Installs the content filling the panel; an earlier content is deleted.
    void setContentView(QWidget* content);
    [[nodiscard]] QWidget* contentView() const { return content_; }
    // Shows the panel above everything without activating the application.
    void raiseWithoutFocus();
    // Hides the panel; it stays alive for the next presentation.
    void withdraw();
    [[nodiscard]] bool isShown() const { return isVisible(); }
    // Without a compositing manager transparent pixels show black, so the window is then cut
    // to the island's outline (an empty outline leaves a single pixel); with one it stays whole.
    void setIslandShape(const QPainterPath& shape);
    [[nodiscard]] bool composited() const { return composited_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    const DesktopCompositing& compositing_;
    IslandWindowPlacement* placement_;
    QPointer<QWidget> content_;
    bool composited_ = true;
};

}  // namespace vertavo
