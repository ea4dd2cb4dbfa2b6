#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <array>
#include <string_view>

class QPainter;

namespace vertavo {

// Every symbol name the program shows, in one place; each has an icon in resources/icons.
inline constexpr std::array<std::string_view, 23> symbolNames = {
    // island
    "figure.seated.side", "bell.badge.fill", "checkmark",
    "person.crop.rectangle.badge.exclamationmark", "viewfinder", "arrow.clockwise", "pause.fill",
    "xmark",
    // status, tray and popover
    "figure.stand", "pause.circle", "camera.badge.ellipsis", "scope", "checkmark.circle",
    "person.crop.rectangle", "ellipsis.circle", "slider.horizontal.3", "chevron.right",
    "rectangle.topthird.inset.filled", "stop.circle", "play.fill",
    // settings and welcome
    "chart.bar", "lock.shield", "camera"};

// The project's symbol set: simple stroked 24 × 24 line icons, tinted by the caller.
class SymbolIcon {
  public:
    // Line width of the icons on their 24-unit grid.
    static constexpr double regularWeight = 2.0;

    [[nodiscard]] static bool exists(std::string_view name);
    // The Qt resource path of a symbol's SVG (":/vertavo/symbols/<name>.svg").
    [[nodiscard]] static QString resourcePath(std::string_view name);

    // Draws the symbol into `bounds` (kept square, centred) in one colour. `weight` is the
    // line width on the 24-unit grid, so small sizes can stay legible. Unknown names draw nothing
    // and return false.
    static bool paint(QPainter& painter, const QRectF& bounds, std::string_view name,
                      const QColor& tint, double weight = regularWeight);
    // A square tinted picture of `side` device-independent pixels.
    [[nodiscard]] static QPixmap pixmap(std::string_view name, int side, const QColor& tint,
                                        double devicePixelRatio = 1.0,
                                        double weight = regularWeight);
    // An icon for buttons, tray and tabs, in the given colour.
    [[nodiscard]] static QIcon icon(std::string_view name, const QColor& tint);
};

}  // namespace vertavo
