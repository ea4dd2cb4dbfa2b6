#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

class QWidget;

namespace vertavo::testing {

// The contrast ratio of two opaque colours by their relative luminance (1 to 21).
[[nodiscard]] double contrastRatio(const QColor& a, const QColor& b);

// The strongest contrast between a pixel of `with` and the same pixel of `without`, over the
// pixels of `area` where the two differ: a text or mark drawn in `with` only, measured against
// what lies under it. Antialiased edges fall between the two colours, so the strongest pixel is
// the mark's own colour. 1 when nothing differs.
[[nodiscard]] double markContrast(const QImage& with, const QImage& without, const QRect& area);

// The strongest contrast of any pixel of `area` against the area's most common colour: a mark
// (an icon, a text) on a plain ground.
[[nodiscard]] double contrastOnGround(const QImage& image, const QRect& area);

// One measured text or icon of a window.
struct ContrastSample {
    QString what;
    double ratio = 1;
    // Large text (18 pt, or 14 pt bold) and icons need 3:1, other text 4.5:1.
    double required = 4.5;
};

// Every visible, enabled text and icon of the shown top-level `window`, measured on its pixels
// drawn at twice their size: labels, buttons, pickers and tabs lose their text for a second
// drawing; icons are measured on their ground.
[[nodiscard]] std::vector<ContrastSample> measureWindow(QWidget& window);

}  // namespace vertavo::testing
