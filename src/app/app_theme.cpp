/*
 * Builds the accent colour once, on first use, for every caller.
 */
#include "app/app_theme.h"

namespace vertavo::AppTheme {

const QColor& accent() {
    static const QColor color = QColor::fromRgb(58, 97, 223);
    return color;
}

}  // namespace vertavo::AppTheme
