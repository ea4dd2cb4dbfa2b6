#include "notch/symbol_icon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

// The symbol drawn in black on a transparent square of `pixels`, then coloured: one tint for
// every part.
template <typename Picture>
void drawTinted(Picture& picture, const QByteArray& source, int pixels, const QColor& tint,
                double weight) {
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(withWeight(source, weight));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(picture.rect(), tint);
}

// What paint() drew lately, most recent last: views draw the same few symbols on every
// animation frame, and parsing and rendering the icon each time is most of their cost.
QImage recentlyTinted(std::string_view name, const QByteArray& source, int pixels,
                      const QColor& tint, double weight) {
    struct Entry {
        std::string name;
        int pixels;
        QRgba64 tint;
        double weight;
        QImage image;
    };
    constexpr std::size_t capacity = 32;
    static std::vector<Entry> recent;
    const auto found = std::find_if(recent.begin(), recent.end(), [&](const Entry& entry) {
        return entry.pixels == pixels && entry.tint == tint.rgba64() && entry.weight == weight &&
               entry.name == name;
    });
    if (found != recent.end()) {
        std::rotate(found, found + 1, recent.end());
        return recent.back().image;
    }
    if (recent.size() == capacity) {
        recent.erase(recent.begin());
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    drawTinted(image, source, pixels, tint, weight);
    recent.push_back({std::string(name), pixels, tint.rgba64(), weight, image});
    return image;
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
    const double side = std::min(bounds.width(), bounds.height());
    const QRectF square(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    // Render at the pixel size the painter will really cover, so scaled symbols stay sharp.
    const QTransform device = painter.deviceTransform();
    const double scale = std::max(1.0, std::hypot(device.m11(), device.m12()));
    const int pixels = std::max(1, static_cast<int>(std::ceil(std::ceil(side) * scale)));
    const QImage tinted = recentlyTinted(name, source, pixels, tint, weight);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, tinted, QRectF(tinted.rect()));
    painter.restore();
    return true;
}

QPixmap SymbolIcon::pixmap(std::string_view name, int side, const QColor& tint,
                           double devicePixelRatio, double weight) {
    const QByteArray& source = symbolSource(name);
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * devicePixelRatio)));
    QPixmap image(pixels, pixels);
    if (source.isEmpty()) {
        image.fill(Qt::transparent);
    } else {
        drawTinted(image, source, pixels, tint, weight);
    }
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
