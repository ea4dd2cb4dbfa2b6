/*
 * Turns the logo file into a square pixmap for a given screen scale, or draws a symbol when the
 * file gives no picture. brandImage only works out the installed path; brandImageFrom does the
 * loading, fitting and centring.
 */
#include "app/brand_image.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

#include "app/app_theme.h"
#include "notch/symbol_icon.h"
#include "platform/linux/installed_paths.h"

namespace vertavo {

QPixmap brandImageFrom(const QString& path, int side, double devicePixelRatio,
                       std::string_view fallback) {
    QImageReader reader(path);
    // Side 36 at ratio 1.5 gives 54 real pixels.
    const int pixels = qRound(side * devicePixelRatio);
    const QSize original = reader.size();
    // Fitted into the square, never stretched; a picture that is not square is centred.
    const QSize fitted = original.isValid() && !original.isEmpty()
                             ? original.scaled(pixels, pixels, Qt::KeepAspectRatio)
                             : QSize(pixels, pixels);
    // A 1000x2 picture fitted into 54 pixels would be 54x0; at least one pixel each way keeps the
    // size valid.
    reader.setScaledSize(fitted.expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull()) {
        return SymbolIcon::pixmap(fallback, side, AppTheme::accent(), devicePixelRatio);
    }
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        // The block ends the painter before the image it paints on is moved away.
        QPainter painter(&square);
        painter.drawImage((pixels - image.width()) / 2, (pixels - image.height()) / 2, image);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(square));
    // Makes the 54 pixels of the example count as 36 in layouts.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap brandImage(int side, double devicePixelRatio, std::string_view fallback) {
    const QString path = QDir(QString::fromStdString(installedShareDirectory().string()))
                             .filePath(QStringLiteral("vertavo/BrandIcon.png"));
    return brandImageFrom(path, side, devicePixelRatio, fallback);
}

}  // namespace vertavo
