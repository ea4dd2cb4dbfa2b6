/*
 * Keeps a screen, the layout computed from it and one panel between calls, so the order of calls
 * matters. chooseScreen() fills the first two, configurePanel() needs both before it creates or
 * reuses the panel, and showContent() needs the panel. Called too early, the latter two return
 * without doing anything.
 */
#include "notch/island_panel_surface.h"

#include "notch/desktop_appearance.h"
#include "notch/island_alert_view.h"
#include "notch/island_panel.h"

namespace vertavo {

IslandPanelSurface::IslandPanelSurface(const IslandScreens& screens,
                                       const DesktopAppearance& desktop,
                                       const DesktopCompositing& compositing,
                                       IslandWindowPlacement* placement)
    : screens_(screens), desktop_(desktop), compositing_(compositing), placement_(placement) {}

IslandPanelSurface::~IslandPanelSurface() = default;

bool IslandPanelSurface::chooseScreen() {
    std::optional<IslandScreen> chosen = chooseIslandScreen(screens_);
    if (!chosen) {
        return false;
    }
    layout_ = islandLayout(*chosen);
    screen_ = std::move(chosen);
    return true;
}

void IslandPanelSurface::configurePanel() {
    if (!screen_ || !layout_) {
        return;
    }
    if (!panel_) {
        panel_ = std::make_unique<IslandPanel>(compositing_, placement_);
    }
    panel_->configure();
    panel_->place(*screen_, *layout_);
}

void IslandPanelSurface::showContent(IslandModel& model, std::function<void()> close) {
    if (!panel_ || !layout_) {
        return;
    }
    auto* view = new IslandAlertView(model, *layout_, std::move(close), desktop_);
    panel_->setContentView(view);
    IslandPanel* panel = panel_.get();
    // The panel is the connection's context and the view its sender, so Qt drops the connection
    // when either is destroyed and the captured pointers are not used afterwards.
    QObject::connect(view, &IslandAlertView::islandShapeChanged, panel,
                     [panel, view] { panel->setIslandShape(view->currentIslandShape()); });
    // The connection was made after the view was built, so the first outline is set by hand before
    // the panel is raised.
    panel->setIslandShape(view->currentIslandShape());
    panel_->raiseWithoutFocus();
}

void IslandPanelSurface::hide() {
    if (panel_) {
        panel_->withdraw();
    }
}

bool IslandPanelSurface::exists() const {
    return panel_ != nullptr;
}

bool IslandPanelSurface::isVisible() const {
    return panel_ && panel_->isShown();
}

}  // namespace vertavo
