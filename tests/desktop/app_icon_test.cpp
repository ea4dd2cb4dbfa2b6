#include "app/app_icon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

namespace vertavo {
namespace {

// The logo's tile is the accent blue; its corners are transparent.
void expectLogo(const QIcon& icon, int side) {
    SCOPED_TRACE(side);
    const QImage image = icon.pixmap(side).toImage();
    ASSERT_EQ(image.size(), QSize(side, side));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    for (const QPoint& p : {QPoint(side / 8, side / 2), QPoint(side - side / 8, side / 2)}) {
        const QColor c = image.pixelColor(p);
        EXPECT_EQ(c.alpha(), 255);
        EXPECT_GT(c.blue(), 200);
        EXPECT_LT(c.red(), 110);
    }
}

TEST(AppIconTest, TheBuildsIconsCarryEveryRenderedSize) {
    // Test programs sit in <build>/bin like the program; the build renders the icons into
    // <build>/share/icons/hicolor.
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {48, 64, 128}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
        expectLogo(icon, side);
    }
}

TEST(AppIconTest, AShareFolderWithoutIconsFallsBackToTheLogo) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QIcon icon = applicationIcon(QDir(empty.path()));
    ASSERT_FALSE(icon.isNull());
    expectLogo(icon, 64);
}

}  // namespace
}  // namespace vertavo
