#pragma once

#include <QObject>
#include <QPalette>

#include "notch/desktop_appearance.h"

namespace vertavo {

// The scheme a palette draws: dark when its window colour is dark.
[[nodiscard]] ColorScheme paletteScheme(const QPalette& palette);

// The windows' colours for `scheme`: the platform theme's own palette when it already is of
// that scheme, else a palette of ours for it. Selections carry the application's accent in both.
[[nodiscard]] QPalette schemePalette(ColorScheme scheme, const QPalette& platform);

// Keeps the application palette, and with it every window, in the desktop's colour scheme, live.
// It takes the application's palette at construction as the platform theme's; `desktop` must
// outlive it.
class PaletteFollower final : public QObject {
    Q_OBJECT

  public:
    explicit PaletteFollower(const DesktopAppearance& desktop, QObject* parent = nullptr);
    ~PaletteFollower() override;
    PaletteFollower(const PaletteFollower&) = delete;
    PaletteFollower& operator=(const PaletteFollower&) = delete;

  private:
    void apply();

    const DesktopAppearance& desktop_;
    QPalette platform_;
};

}  // namespace vertavo
