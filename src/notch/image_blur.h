#pragma once

#include <QImage>

namespace vertavo {

// Blurs an image in place, close to a Gaussian of standard deviation `radius` / 2 (three box
// passes each way). Pixels beyond the edges count as transparent.
void blurImage(QImage& image, double radius);

// A black silhouette of `layer`'s alpha, blurred by `radius`: the shadow the layer casts.
[[nodiscard]] QImage shadowOf(const QImage& layer, double radius);

// The last shadow cast, kept: most paints of an alert change only what lies inside its shape,
// whose silhouette, and so its shadow, stays the same; blurring it anew each time was the
// largest cost of showing an alert.
class ShadowCache {
  public:
    // What shadowOf(layer, radius) gives; blurred again only when the silhouette, its pixel ratio
    // or the radius changed since the last call.
    [[nodiscard]] const QImage& shadowOf(const QImage& layer, double radius);

  private:
    QImage silhouette_;
    double radius_ = -1;
    QImage shadow_;
};

}  // namespace vertavo
