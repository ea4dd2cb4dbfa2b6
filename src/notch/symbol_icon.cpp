#include "notch/symbol_icon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// Resources of a static library must be registered by name, outside any namespace.
static void initSymbolResources() {
    Q_INIT_RESOURCE(vertavo_symbols);
}

namespace vertavo {

namespace {

// The SVG text of a symbol, read once; empty for unknown names.
const QByteArray& symbolSource(std::string_view name) {
    static QHash<QString, QByteArray> cache;
    static const bool initialised = [] {
        initSymbolResources();
        return true;
    }();
    (void)initialised;
    const QString path = SymbolIcon::resourcePath(name);
    auto found = cache.find(path);
    if (found == cache.end()) {
        QFile file(path);
        QByteArray text;
        if (file.open(QIODevice::ReadOnly)) {
            text = file.readAll();
        }
        found = cache.insert(path, text);
    }
    return found.value();
}

// The icons carry their line width once, on the root element.
QByteArray withWeight(const QByteArray& source, double weight) {
    if (weight == SymbolIcon::regularWeight) {
        return source;
    }
    QByteArray result = source;
    const QByteArray regular = "stroke-width=\"2\"";
    const auto at = result.indexOf(regular);
    if (at >= 0) {
        result.replace(at, regular.size(),
                       "stroke-width=\"" + QByteArray::number(weight, 'g', 4) + "\"");
    }
    return result;
}

}  // namespace

QString SymbolIcon::resourcePath(std::string_view name) {
    return QStringLiteral(":/vertavo/symbols/") +
           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(".svg");
}

bool SymbolIcon::exists(std::string_view name) {
    return !symbolSource(name).isEmpty();
}

bool SymbolIcon::paint(QPainter& painter, const QRectF& bounds, std::string_view name,
                       const QColor& tint, double weight) {
    const QByteArray& source = symbolSource(name);
    if (source.isEmpty() || bounds.isEmpty()) {
        return false;
    }
    // Draw in black on a transparent layer, then colour the layer: one tint for every part.
    const double side = std::min(bounds.width(), bounds.height());
    const QRectF square(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    // Render at the pixel size the painter will really cover, so scaled symbols stay sharp.
    const QTransform device = painter.deviceTransform();
    const double scale = std::max(1.0, std::hypot(device.m11(), device.m12()));
    const QPixmap tinted = pixmap(name, static_cast<int>(std::ceil(side)), tint, scale, weight);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(square, tinted, QRectF(tinted.rect()));
    painter.restore();
    return true;
}

QPixmap SymbolIcon::pixmap(std::string_view name, int side, const QColor& tint,
                           double devicePixelRatio, double weight) {
    const QByteArray& source = symbolSource(name);
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * devicePixelRatio)));
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    if (source.isEmpty()) {
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    }
    QSvgRenderer renderer(withWeight(source, weight));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon SymbolIcon::icon(std::string_view name, const QColor& tint) {
    QIcon result;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        result.addPixmap(pixmap(name, side, tint));
    }
    return result;
}

}  // namespace vertavo
