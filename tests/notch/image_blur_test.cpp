#include "notch/image_blur.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace vertavo {
namespace {

// A rounded shape filled with `fill` on a transparent layer, `inset` pixels in from each side.
QImage layerWith(QColor fill, int inset) {
    QImage layer(80, 40, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(inset, inset, 80 - 2 * inset, 40 - 2 * inset), 12, 12);
    return layer;
}

// The cache casts what shadowOf casts, keeps it while only what lies inside the shape changes,
// and casts anew when the shape, the radius or the pixel ratio changes.
TEST(ShadowCacheTest, CastsAnewOnlyWhenTheSilhouetteOrTheBlurChanges) {
    ShadowCache cache;
    const QImage first = layerWith(Qt::white, 8);
    const QImage& cast = cache.shadowOf(first, 6);
    EXPECT_EQ(cast, shadowOf(first, 6));
    const qint64 key = cast.cacheKey();

    const QImage recoloured = layerWith(Qt::darkBlue, 8);
    EXPECT_EQ(cache.shadowOf(recoloured, 6).cacheKey(), key);  // not blurred again

    const QImage smaller = layerWith(Qt::white, 12);
    EXPECT_EQ(cache.shadowOf(smaller, 6), shadowOf(smaller, 6));
    EXPECT_NE(cache.shadowOf(smaller, 6), shadowOf(first, 6));

    EXPECT_EQ(cache.shadowOf(smaller, 3), shadowOf(smaller, 3));

    QImage sharper = smaller;
    sharper.setDevicePixelRatio(2);
    EXPECT_EQ(cache.shadowOf(sharper, 3).devicePixelRatio(), 2);
}

}  // namespace
}  // namespace vertavo
