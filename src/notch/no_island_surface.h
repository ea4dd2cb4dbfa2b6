#pragma once

#include "notch/island_surface.h"

namespace vertavo {

// The surface of a run that cannot show the island: it never finds a screen, so the controller
// presents nothing and every later step finds no panel.
class NoIslandSurface final : public IslandSurface {
  public:
    bool chooseScreen() override { return false; }
    void configurePanel() override {}
    void showContent(IslandModel& /*model*/, std::function<void()> /*close*/) override {}
    void hide() override {}
    [[nodiscard]] bool exists() const override { return false; }
    [[nodiscard]] bool isVisible() const override { return false; }
};

}  // namespace vertavo
