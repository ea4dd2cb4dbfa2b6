#pragma once

#include <functional>

namespace vertavo {

class IslandModel;

// The panel side of the notch alert, driven by NotchAlertController on the main thread. The
// implementation owns the panel window, the screen choice and the island layout; the controller
// only sequences these calls. One presentation is:
//   chooseScreen() -> (controller cancels its sequence) -> configurePanel()
//   -> (controller resets the model) -> showContent(model, close)
class IslandSurface {
  public:
    virtual ~IslandSurface() = default;

    // Chooses the screen (pointer screen, then the primary, then the first) and computes the
    // island layout for it, kept for the calls below. False when there is no screen at all; then
    // nothing has changed.
    virtual bool chooseScreen() = 0;
    // Creates the panel on first use (and keeps it), applies its whole configuration again and
    // sets its frame for the chosen screen.
    virtual void configurePanel() = 0;
    // Installs a new island view bound to `model` with the chosen layout, replacing any earlier
    // one; its close button calls `close` on the first click. Then shows the panel in front
    // without activating the application or taking focus.
    virtual void showContent(IslandModel& model, std::function<void()> close) = 0;
    // Takes the panel off the screen at once; it is kept for the next presentation.
    virtual void hide() = 0;

    // The panel has been created.
    [[nodiscard]] virtual bool exists() const = 0;
    // The panel is on screen (shown and not hidden since).
    [[nodiscard]] virtual bool isVisible() const = 0;
};

}  // namespace vertavo
