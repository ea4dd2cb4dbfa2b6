/*
 * Hosts the island's view in a frameless window on top of the desktop that does not take the
 * keyboard focus. `place` sets screen, size and position, `raiseWithoutFocus` shows the window and
 * `withdraw` hides it; the last two also tell the optional placement helper. `configure` records
 * whether the desktop composites, and `setIslandShape` relies on that record to decide whether the
 * window must be clipped to the island's outline.
 */
#include "notch/island_panel.h"

#include <QGuiApplication>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace vertavo {

namespace {

constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint |
                                       Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                       Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint;

}  // namespace

IslandPanel::IslandPanel(const DesktopCompositing& compositing, IslandWindowPlacement* placement,
                         QWidget* parent)
    : QWidget(parent, panelFlags), compositing_(compositing), placement_(placement) {
    setObjectName(QStringLiteral("islandPanel"));
    configure();
}

void IslandPanel::configure() {
    // On X11 the window bypasses the window manager: it is never managed, so it is never
    // focused or activated, cannot be moved, shows on every workspace, has no taskbar entry and
    // stays above panels and full-screen windows once raised. The other flags carry the same
    // wishes to platforms without that hint.
    if (windowFlags() != panelFlags) {
        // `setWindowFlags` hides a visible window, so the earlier state is remembered and the
        // panel is shown again.
        const bool wasVisible = isVisible();
        setWindowFlags(panelFlags);
        if (wasVisible) {
            raiseWithoutFocus();
        }
    }
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Closing the panel merely hides it, so it can be shown again, and it does not count as the
    // last window whose closing ends the application.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Vertavo posture alert"));
    // Kept until the next `configure`, so a change in compositing takes effect only then. A mask
    // left from a time without compositing would go on clipping the island, hence the clearing.
    composited_ = compositing_.composites();
    if (composited_ && !mask().isEmpty()) {
        clearMask();
    }
}

void IslandPanel::setIslandShape(const QPainterPath& shape) {
    if (composited_) {
        return;
    }
    // A mask has whole-pixel edges, so the curve is reduced to an integer polygon.
    QRegion region(shape.toFillPolygon().toPolygon());
    if (region.isEmpty()) {
        region = QRegion(0, 0, 1, 1);  // an empty mask would mean no mask at all
    }
    // Outlines arrive at each animation step; those that round to the same region cause no window
    // update.
    if (region != mask()) {
        setMask(region);
    }
}

void IslandPanel::place(const IslandScreen& screen, const IslandLayout& layout) {
    if (screen.screen != nullptr) {
        if (windowHandle() == nullptr) {
            // The native window normally appears with the first `show()`. Creating it now lets the
            // screen be set before the panel is positioned and seen.
            create();
        }
        if (windowHandle() != nullptr && windowHandle()->screen() != screen.screen) {
            windowHandle()->setScreen(screen.screen);
        }
    }
    const QRect frame = islandPanelGeometry(layout, islandPlacementFrame(screen, layout));
    // Fixing the size also resizes the window, so the comparison below often finds only the
    // position left to change.
    setFixedSize(frame.size());
    if (geometry() != frame) {
        setGeometry(frame);
    }
}

void IslandPanel::setContentView(QWidget* content) {
    if (content_ == content) {
        return;
    }
    if (content_ != nullptr) {
        content_->hide();
        // Deletion waits for the event loop, so a call still running inside the old view can
        // return first. Detaching it at once takes it out of the panel's children.
        content_->deleteLater();
        content_->setParent(nullptr);
    }
    content_ = content;
    if (content != nullptr) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
}

void IslandPanel::raiseWithoutFocus() {
    // Showing comes first because it guarantees the native window that the helper is given.
    show();
    if (placement_ != nullptr && windowHandle() != nullptr) {
        placement_->shown(*windowHandle(), geometry().topLeft());
    }
    raise();
}

void IslandPanel::withdraw() {
    // The helper is told while the window is still visible, and not at all when the panel is
    // already hidden, so repeated calls do no harm.
    if (placement_ != nullptr && windowHandle() != nullptr && isVisible()) {
        placement_->hiding(*windowHandle());
    }
    hide();
}

void IslandPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No Qt layout manages the content, so it is stretched here to fill the panel; before
    // `setContentView` there is none.
    if (content_ != nullptr) {
        content_->setGeometry(rect());
    }
}

}  // namespace vertavo
