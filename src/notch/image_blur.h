#pragma once

#include <QImage>

namespace vertavo {

// Blurs an image in place, close to a Gaussian of standard deviation `radius` / 2 (three box
// passes each way). Pixels beyond the edges count as transparent.
void blurImage(QImage& image, double radius);

// A black silhouette of `layer`'s alpha, blurred by `radius`: the shadow the layer casts.
[[nodiscard]] QImage shadowOf(const QImage& layer, double radius);

}  // namespace vertavo
