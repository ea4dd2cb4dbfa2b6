#pragma once

#include <QColor>

namespace vertavo::AppTheme {

// The application's accent colour: the tint of the popover, the settings and the welcome flow.
[[nodiscard]] const QColor& accent();

}  // namespace vertavo::AppTheme
