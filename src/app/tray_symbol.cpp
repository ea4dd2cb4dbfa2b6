#include "app/tray_symbol.h"

#include <QPixmap>

#include "notch/symbol_icon.h"

namespace vertavo {

std::string_view traySymbol(bool isRunning, DetectionState state) {
    if (!isRunning) {
        return "pause.circle";
    }
    return state == DetectionState::slouching ? "figure.seated.side" : "figure.stand";
}

QIcon trayIcon(std::string_view symbol) {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        // Small sizes get heavier lines so the glyph survives the tray's scale.
        const double weight = side <= 24 ? 2.6 : 2.2;
        icon.addPixmap(SymbolIcon::pixmap(symbol, side, trayTint(), 1.0, weight));
    }
    return icon;
}

const QColor& trayTint() {
    static const QColor tint(128, 132, 142);
    return tint;
}

}  // namespace vertavo
