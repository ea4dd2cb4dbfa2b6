/*
 * Finds the window icon by trying ever wider sources: installed PNGs, the scalable SVG, the icon
 * theme and last the logo. The first source that gives a non-null icon ends the search.
 */
#include "app/app_icon.h"

#include <QFileInfo>

#include "app/brand_image.h"
#include "core/app_identity.h"
#include "platform/linux/installed_paths.h"

namespace vertavo {

QIcon applicationIcon() {
    return applicationIcon(QDir(QString::fromStdString(installedShareDirectory().string())));
}

QIcon applicationIcon(const QDir& shareDir) {
    const QString id = QString::fromLatin1(kApplicationId);
    const QDir hicolor(shareDir.filePath(QStringLiteral("icons/hicolor")));
    QIcon icon;
    for (const int side : {48, 64, 128}) {
        const QString png = hicolor.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(side).arg(id));
        // A missing size is skipped, so one PNG found is enough to leave out the later sources.
        if (QFileInfo(png).isFile()) {
            icon.addFile(png, QSize(side, side));
        }
    }
    if (!icon.isNull()) {
        return icon;
    }
    const QString svg = hicolor.filePath(QStringLiteral("scalable/apps/%1.svg").arg(id));
    if (QFileInfo(svg).isFile()) {
        return QIcon(svg);
    }
    // A system-wide installation elsewhere, found through the icon theme.
    icon = QIcon::fromTheme(id);
    if (!icon.isNull()) {
        return icon;
    }
    // Last resort: brandImage falls back to a symbol itself when the logo cannot be read.
    return QIcon(brandImage(128));
}

}  // namespace vertavo
