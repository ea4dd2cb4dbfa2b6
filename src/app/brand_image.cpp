#include "app/brand_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>

#include "app/app_theme.h"
#include "notch/symbol_icon.h"

namespace vertavo {

QPixmap brandImageFrom(const QString& path, int side, double devicePixelRatio,
                       std::string_view fallback) {
    QImageReader reader(path);
    const int pixels = qRound(side * devicePixelRatio);
    reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull()) {
        return SymbolIcon::pixmap(fallback, side, AppTheme::accent(), devicePixelRatio);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap brandImage(int side, double devicePixelRatio, std::string_view fallback) {
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../share/vertavo/BrandIcon.png"));
    return brandImageFrom(path, side, devicePixelRatio, fallback);
}

}  // namespace vertavo
