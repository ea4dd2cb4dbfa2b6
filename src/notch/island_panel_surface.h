#pragma once

#include "notch/island_layout.h"
#include "notch/island_surface.h"

#include <memory>
#include <optional>

namespace vertavo {

class DesktopAppearance;
class DesktopCompositing;
class IslandPanel;
class IslandWindowPlacement;

// The real panel side of the notch alert: chooses the screen through the screens port, keeps one
// IslandPanel for the life of the surface and puts a new IslandAlertView into it at every
// presentation.
class IslandPanelSurface final : public IslandSurface {
  public:
    // The ports must outlive the surface; `placement` is null where windows place themselves.
    IslandPanelSurface(const IslandScreens& screens, const DesktopAppearance& desktop,
                       const DesktopCompositing& compositing,
                       IslandWindowPlacement* placement = nullptr);
    ~IslandPanelSurface() override;
    IslandPanelSurface(const IslandPanelSurface&) = delete;
    IslandPanelSurface& operator=(const IslandPanelSurface&) = delete;

    bool chooseScreen() override;
    void configurePanel() override;
    void showContent(IslandModel& model, std::function<void()> close) override;
    void hide() override;
    [[nodiscard]] bool exists() const override;
    [[nodiscard]] bool isVisible() const override;

    // The panel once created (the announcer speaks through it); null before.
    [[nodiscard]] IslandPanel* panel() const { return panel_.get(); }
    [[nodiscard]] const std::optional<IslandLayout>& layout() const { return layout_; }

  private:
    const IslandScreens& screens_;
    const DesktopAppearance& desktop_;
    const DesktopCompositing& compositing_;
    IslandWindowPlacement* placement_;
    std::optional<IslandScreen> screen_;
    std::optional<IslandLayout> layout_;
    std::unique_ptr<IslandPanel> panel_;
};

}  // namespace vertavo
