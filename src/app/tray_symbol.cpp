#include "app/tray_symbol.h"

#include <QPainter>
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
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Small sizes get heavier lines so the glyph survives the tray's scale.
        const double weight = side <= 24 ? 2.4 : SymbolIcon::regularWeight;
        const QRectF bounds(1, 1, side - 2, side - 2);
        SymbolIcon::paint(painter, bounds, symbol, QColor(20, 22, 28, 220), weight + 2.2);
        SymbolIcon::paint(painter, bounds, symbol, QColor(248, 248, 250), weight);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace vertavo
