/*
 * Checks which palette the app uses under a light or dark scheme, first on plain palette values
 * and then on a shown window. The value test feeds hand-made platform palettes to schemePalette
 * and reads the scheme back through paletteScheme. The window test drives a PaletteFollower
 * through a FixedDesktopAppearance and reads a rendered pixel, so it needs a running QApplication
 * whose own palette is light.
 */
#include "app/app_palette.h"

#include "app/app_theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace vertavo {
namespace {

// Setting a role without a colour group writes it for the active, inactive and disabled groups
// alike.
QPalette plain(const QColor& window, const QColor& text) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    return p;
}

TEST(AppPaletteTest, KeepsThePlatformPaletteOfTheRightSchemeAndDrawsTheOtherItself) {
    const QPalette light = plain(QColor(236, 236, 236), Qt::black);
    const QPalette dark = plain(QColor(30, 30, 30), Qt::white);
    struct Case {
        const char* name;
        const QPalette& platform;
        ColorScheme scheme;
        bool keepsPlatform;
    };
    const Case cases[] = {
        {"light theme, light desktop", light, ColorScheme::light, true},
        {"light theme, dark desktop", light, ColorScheme::dark, false},
        {"dark theme, dark desktop", dark, ColorScheme::dark, true},
        {"dark theme, light desktop", dark, ColorScheme::light, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPalette result = schemePalette(c.scheme, c.platform);
        EXPECT_EQ(paletteScheme(result), c.scheme);
        // Compares two booleans: a platform palette with window grey 236 must keep that grey for
        // the light scheme and get some other colour for the dark one.
        EXPECT_EQ(result.color(QPalette::Window) == c.platform.color(QPalette::Window),
                  c.keepsPlatform);
        // Selections carry our accent, never the toolkit's blue.
        EXPECT_EQ(result.color(QPalette::Active, QPalette::Highlight), AppTheme::accent());
        EXPECT_EQ(result.color(QPalette::Inactive, QPalette::Highlight), AppTheme::accent());
    }
}

TEST(AppPaletteTest, OpenWindowsFollowASchemeChangeAndTheThemeComesBack) {
    const QPalette platform = QApplication::palette();
    ASSERT_EQ(paletteScheme(platform), ColorScheme::light);
    FixedDesktopAppearance desktop(ColorScheme::light);
    // A window whose content lies under a style sheet, as the welcome window's does: such
    // widgets keep their palette unless polished again.
    QWidget window;
    window.resize(120, 40);
    auto* styled = new QWidget(&window);
    styled->setStyleSheet(QStringLiteral("QLabel { padding: 2px; }"));
    styled->setGeometry(0, 0, 120, 40);
    auto* inside = new QLabel(QStringLiteral("Vertavo"), styled);
    // A label paints no ground of its own by default; filled and covering the whole window, it
    // makes the pixel read below show the label's own palette.
    inside->setAutoFillBackground(true);
    inside->setGeometry(0, 0, 120, 40);
    window.show();
    // The application hands a new palette to its widgets through posted events.
    const auto corner = [&window] {
        QCoreApplication::sendPostedEvents();
        return window.grab().toImage().pixelColor(2, 2).lightnessF();
    };
    {
        const PaletteFollower follower(desktop);
        EXPECT_GT(corner(), 0.5);
        desktop.set(ColorScheme::dark, false);
        EXPECT_LT(corner(), 0.5);
        EXPECT_EQ(paletteScheme(inside->palette()), ColorScheme::dark);
        desktop.set(ColorScheme::light, false);
        EXPECT_GT(corner(), 0.5);
        EXPECT_EQ(inside->palette().color(QPalette::Window), platform.color(QPalette::Window));
        // The follower is destroyed while the scheme is still dark, so the light colours expected
        // afterwards cannot come from a last change to light.
        desktop.set(ColorScheme::dark, false);
    }
    // Without the follower the platform theme's colours hold again.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), platform.color(QPalette::Window));
    EXPECT_GT(corner(), 0.5);
}

}  // namespace
}  // namespace vertavo
