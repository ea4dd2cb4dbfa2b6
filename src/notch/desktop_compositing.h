#pragma once

namespace vertavo {

// Whether the desktop blends translucent windows. Without it the transparent parts of a window
// show black, so the island's panel then cuts itself to the island's outline.
class DesktopCompositing {
  public:
    virtual ~DesktopCompositing() = default;
    // Asked afresh at every presentation: a compositing manager may start or stop at any time.
    [[nodiscard]] virtual bool composites() const = 0;
};

// A fixed answer, for tests and for platforms that always blend (Wayland, offscreen).
class FixedDesktopCompositing final : public DesktopCompositing {
  public:
    explicit FixedDesktopCompositing(bool composites = true) : composites_(composites) {}
    [[nodiscard]] bool composites() const override { return composites_; }

  private:
    bool composites_;
};

}  // namespace vertavo
