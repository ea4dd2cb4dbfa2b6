#pragma once

#include <QPoint>
#include <memory>

#include "notch/island_window_placement.h"

struct wl_display;
struct wl_event_queue;
struct wl_surface;
struct org_kde_plasma_shell;
struct org_kde_plasma_surface;

namespace vertavo {

// The island's place on KDE Plasma's native Wayland session: KWin's shell-surface protocol
// (org_kde_plasma_shell), spoken on Qt's own connection about Qt's own surface, makes the
// window a notification at a given place: above normal windows, never focused, out of the
// taskbar and the window switcher. Main thread only.
class PlasmaIslandPlacement final : public IslandWindowPlacement {
  public:
    // Null unless Qt runs natively on Wayland and the compositor offers the protocol.
    static std::unique_ptr<PlasmaIslandPlacement> create();
    ~PlasmaIslandPlacement() override;
    PlasmaIslandPlacement(const PlasmaIslandPlacement&) = delete;
    PlasmaIslandPlacement& operator=(const PlasmaIslandPlacement&) = delete;

    void shown(QWindow& window, QPoint topLeft) override;
    void hiding(QWindow& window) override;

  private:
    PlasmaIslandPlacement(wl_display* display, wl_event_queue* queue, org_kde_plasma_shell* shell,
                          unsigned version);
    void release();

    wl_display* display_;
    wl_event_queue* queue_;
    org_kde_plasma_shell* shell_;
    unsigned version_;
    // The shell surface of the window's current Wayland surface, while it is shown.
    wl_surface* surface_ = nullptr;
    org_kde_plasma_surface* plasmaSurface_ = nullptr;
};

}  // namespace vertavo
