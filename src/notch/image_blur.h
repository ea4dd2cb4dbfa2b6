#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace vertavo {

// Blurs an image in place, close to a Gaussian of standard deviation `radius` / 2 (three box
// passes each way). Pixels beyond the edges count as transparent.
void blurImage(QImage& image, double radius);

// How many pixels blurImage spreads each pixel in every direction; zero for no blur.
[[nodiscard]] int blurReach(double radius);

// The shadow a layer casts: a black silhouette of its alpha blurred by `radius` (in the layer's
// pixels), within a few levels of what blurImage makes of the full-size silhouette given room.
// It spreads past the layer's edges, so the layer needs no room around its ink. A shadow has no
// fine detail, so it is computed on the alpha alone, reduced by a factor the radius allows, and
// drawn scaled up with smooth filtering.
struct CastShadow {
    QImage image;  // premultiplied black, at the reduced size
    QRectF rect;   // where it goes, in the layer's device-independent coordinates

    // Draws the shadow with its top-left corner moved by `offset` from where the layer's was.
    void draw(QPainter& painter, QPointF offset) const;
};
[[nodiscard]] CastShadow shadowOf(const QImage& layer, double radius);

}  // namespace vertavo
