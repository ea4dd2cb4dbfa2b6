#include "app/app_theme.h"

namespace vertavo::AppTheme {

const QColor& accent() {
    static const QColor color = QColor::fromRgb(58, 97, 223);
    return color;
}

QColor accentInk(bool darkWindow) {
    // 5:1 and more on the dark windows and cards; the accent itself reads 5:1 on light ones.
    return darkWindow ? QColor::fromRgb(138, 166, 255) : accent();
}

}  // namespace vertavo::AppTheme
