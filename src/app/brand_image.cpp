#include "app/brand_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>

#include "app/app_theme.h"
#include "notch/symbol_icon.h"

namespace vertavo {

QPixmap brandImage(int side, double devicePixelRatio) {
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../share/vertavo/BrandIcon.png"));
    QImageReader reader(path);
    const int pixels = qRound(side * devicePixelRatio);
    reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull()) {
        return SymbolIcon::pixmap("figure.stand", side, AppTheme::accent(), devicePixelRatio);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace vertavo
