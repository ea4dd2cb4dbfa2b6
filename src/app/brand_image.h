#pragma once

#include <QPixmap>

namespace vertavo {

// The application logo: "BrandIcon.png" from the program's data folder (share/vertavo beside
// bin/), rendered at build time from resources/; the "figure.stand" symbol when that file is
// missing or unreadable. `side` is in device-independent pixels.
[[nodiscard]] QPixmap brandImage(int side, double devicePixelRatio = 1.0);

}  // namespace vertavo
