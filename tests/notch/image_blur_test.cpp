#include "notch/image_blur.h"

#include "notch/island_alert_view.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vertavo {
namespace {

QImage transparentImage(const QSize& pixels, double ratio) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The shadow at full size: blurImage on the whole silhouette.
QImage exactShadow(const QImage& layer, double radius) {
    QImage shadow = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shadow.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x) {
            line[x] &= 0xff000000u;
        }
    }
    blurImage(shadow, radius);
    return shadow;
}

// The reduced shadow of `layer` as drawn onto a transparent `canvas`-sized image, with the
// layer's top-left corner at `at` (device-independent).
QImage drawnShadow(const QImage& layer, double radius, const QSize& canvas, QPointF at = {}) {
    QImage target = transparentImage(canvas, layer.devicePixelRatio());
    QPainter painter(&target);
    shadowOf(layer, radius).draw(painter, at);
    painter.end();
    return target;
}

struct Difference {
    int alpha = 0;        // the largest difference in alpha
    QPoint where;         // where it is
    bool colour = false;  // any pixel not premultiplied black
};

Difference compare(const QImage& actual, const QImage& expected) {
    Difference d;
    for (int y = 0; y < expected.height(); ++y) {
        const auto* got = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = got[x];
            const int difference = std::abs(qAlpha(a) - qAlpha(want[x]));
            if (difference > d.alpha) {
                d.alpha = difference;
                d.where = QPoint(x, y);
            }
            d.colour = d.colour || (a & 0x00ffffffu) != 0;
        }
    }
    return d;
}

// The island drawn as the view draws it, filled and edged with the hairline.
void drawIsland(QImage& image, const QRectF& island, bool attached, const QColor& fill,
                QPointF origin = {}) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-origin);
    const QPainterPath shape = islandShape(island, attached);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(QColor(255, 255, 255, 36), 0.5));
}

// A real island at the ratios the desktop uses, opaque and as translucent as the glass look,
// drawn with room around it (the exact blur loses what spills over an edge) and, as the view
// does, into a layer just the size of its own pixels.
TEST(ImageBlurTest, ReducedShadowMatchesTheFullSizeBlur) {
    for (const double ratio : {1.0, 2.0, 1.5}) {
        for (const bool attached : {true, false}) {
            for (const QColor& fill : {QColor(0, 0, 0), QColor(255, 255, 255, 31)}) {
                SCOPED_TRACE("ratio " + std::to_string(ratio) +
                             (attached ? " attached" : " floating") + " alpha " +
                             std::to_string(fill.alpha()));
                // 20 units of room each side hold the whole shadow (its reach is 15).
                const QRectF island(20, 20, 328, attached ? 108 : 76);
                const QSize canvas = island.adjusted(-20, -20, 20, 20).size().toSize();
                const double radius = 10 * ratio;
                QImage whole = transparentImage(canvas * ratio, ratio);
                drawIsland(whole, island, attached, fill);
                const QImage expected = exactShadow(whole, radius);

                Difference d = compare(drawnShadow(whole, radius, whole.size()), expected);
                EXPECT_LE(d.alpha, 4) << "at " << d.where.x() << ", " << d.where.y();
                EXPECT_FALSE(d.colour);

                // The island's own pixels, one more all round for the edge's antialiasing.
                const QPointF corner = island.topLeft() - QPointF(1, 1);
                QImage tight =
                    transparentImage((island.size() + QSizeF(2, 2)).toSize() * ratio, ratio);
                drawIsland(tight, island, attached, fill, corner);
                d = compare(drawnShadow(tight, radius, whole.size(), corner), expected);
                EXPECT_LE(d.alpha, 4) << "at " << d.where.x() << ", " << d.where.y();
            }
        }
    }
}

TEST(ImageBlurTest, ShadowEdgeCases) {
    struct Case {
        const char* name;
        QSize layer;
        double radius;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"one pixel", {1, 1}, 10, 2},        {"a sliver", {3, 2}, 10, 2},
        {"small radius", {12, 7}, 2, 2},     {"no blur", {12, 7}, 0, 0},
        {"negative radius", {12, 7}, -4, 0},
    };
    const QPoint room(40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage layer = transparentImage(c.layer, 1);
        layer.fill(QColor(20, 200, 90, 255));
        QImage whole = transparentImage(c.layer + QSize(80, 80), 1);
        QPainter(&whole).drawImage(room, layer);
        const Difference d =
            compare(drawnShadow(layer, c.radius, whole.size(), room), exactShadow(whole, c.radius));
        EXPECT_LE(d.alpha, c.tolerance) << "at " << d.where.x() << ", " << d.where.y();
        EXPECT_FALSE(d.colour);
    }

    const CastShadow none = shadowOf(QImage(), 10);
    EXPECT_TRUE(none.image.isNull());
    QImage target = transparentImage({8, 8}, 1);
    QPainter painter(&target);
    none.draw(painter, {});
    painter.end();
    EXPECT_EQ(target, transparentImage({8, 8}, 1));
}

// The blur is the three box passes it promises: each pixel the rounded mean of its 2k + 1
// neighbours per channel, with nothing beyond the edges: three along the rows, then three down
// the columns.
QImage boxesByDefinition(const QImage& source, int k) {
    QImage image = source.copy();
    const int window = 2 * k + 1;
    auto pass = [&](bool rows) {
        const QImage before = image.copy();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                int sum[4] = {};
                for (int i = -k; i <= k; ++i) {
                    const int sx = rows ? x + i : x;
                    const int sy = rows ? y : y + i;
                    if (sx < 0 || sy < 0 || sx >= image.width() || sy >= image.height()) {
                        continue;
                    }
                    const QRgb p = before.pixel(sx, sy);
                    sum[0] += qBlue(p);
                    sum[1] += qGreen(p);
                    sum[2] += qRed(p);
                    sum[3] += qAlpha(p);
                }
                auto mean = [&](int c) { return (sum[c] + window / 2) / window; };
                image.setPixel(x, y, qRgba(mean(2), mean(1), mean(0), mean(3)));
            }
        }
    };
    for (const bool rows : {true, true, true, false, false, false}) {
        pass(rows);
    }
    return image;
}

// Three passes of half-width k spread a pixel 3k each way: the reach the view crops by.
TEST(ImageBlurTest, BlurIsThreeBoxPassesOfItsReach) {
    QImage noise(23, 17, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            const int a = random.bounded(256);
            noise.setPixel(
                x, y,
                qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a));
        }
    }
    // Radius 2 makes k = 1 and 4 makes 2; 20 makes a window wider than the image, and 130 one
    // wider than 127, whose means are taken another way.
    for (const auto& [radius, k] : {std::pair{2.0, 1}, {4.0, 2}, {20.0, 10}, {130.0, 65}}) {
        SCOPED_TRACE(radius);
        QImage blurred = noise;
        blurImage(blurred, radius);
        EXPECT_EQ(blurred, boxesByDefinition(noise, k));
        EXPECT_EQ(blurReach(radius), 3 * k);
    }

    QImage unchanged = noise;
    blurImage(unchanged, 0);
    EXPECT_EQ(unchanged, noise);
    EXPECT_EQ(blurReach(0), 0);
}

}  // namespace
}  // namespace vertavo
