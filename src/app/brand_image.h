#pragma once

#include <QPixmap>
#include <QString>

#include <string_view>

namespace vertavo {

// The symbols shown in place of the logo: the popover's header stands, the welcome window
// sits, as its headline asks.
inline constexpr std::string_view popoverBrandFallback = "figure.stand";
inline constexpr std::string_view welcomeBrandFallback = "figure.seated.side";

// The application logo: "BrandIcon.png" from the program's data folder (share/vertavo beside
// bin/), rendered at build time from resources/; the `fallback` symbol when that file is
// missing or unreadable. `side` is in device-independent pixels.
[[nodiscard]] QPixmap brandImage(int side, double devicePixelRatio = 1.0,
                                 std::string_view fallback = popoverBrandFallback);

// The same from the picture at `path`.
[[nodiscard]] QPixmap brandImageFrom(const QString& path, int side, double devicePixelRatio,
                                     std::string_view fallback);

}  // namespace vertavo
