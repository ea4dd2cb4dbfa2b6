#pragma once

#include <QColor>

namespace vertavo::AppTheme {

// The application's accent colour: the tint of the popover, the settings and the welcome flow.
[[nodiscard]] const QColor& accent();
// The accent as a text or symbol colour: on a dark window it is lightened to stay legible.
[[nodiscard]] QColor accentInk(bool darkWindow);

}  // namespace vertavo::AppTheme
