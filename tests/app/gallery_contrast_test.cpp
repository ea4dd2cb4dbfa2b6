// Every text and icon of every window picture the gallery draws, and of the island over any
// backdrop, measured on rendered pixels in both colour schemes.
#include "app/contrast.h"
#include "app_pages.h"
#include "notch/island_alert_view.h"
#include "notch/island_model.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace vertavo {
namespace {

using testing::ContrastSample;

// The lowest ratio seen per scheme and requirement (text at 4.5:1; large text, icons and
// controls at 3:1), printed once at the end of each test.
struct Lowest {
    // Each key keeps one sample, the worst so far. The limit is compared as an exact double, so
    // samples share an entry when theirs is the same value.
    std::map<std::pair<bool, double>, ContrastSample> seen;
    void note(bool dark, const ContrastSample& sample) {
        const auto key = std::pair{dark, sample.required};
        auto found = seen.find(key);
        if (found == seen.end() || sample.ratio < found->second.ratio) {
            seen[key] = sample;
        }
    }
    // Printing from the destructor means the figures appear when the test's local goes out of
    // scope, also after failed expectations. The 4 lies between the limits 3 and 4.5 and picks the
    // label.
    ~Lowest() {
        for (const auto& [key, sample] : seen) {
            std::printf("lowest contrast, %s, %s: %.2f:1 (%s)\n", key.first ? "dark" : "light",
                        key.second > 4 ? "text" : "large text, icons and controls", sample.ratio,
                        qPrintable(sample.what));
        }
    }
};

// A page without samples fails by itself, since the loop would otherwise pass without having
// measured anything. Each sample is noted before it is checked, and EXPECT_GE lets the loop go on,
// so one bad text does not hide the next.
void expectReadable(const gallery::WindowPage& page, Lowest& lowest) {
    const std::vector<ContrastSample> samples = testing::measureWindow(page.view);
    EXPECT_FALSE(samples.empty()) << page.name.toStdString();
    for (const ContrastSample& sample : samples) {
        lowest.note(page.dark, sample);
        EXPECT_GE(sample.ratio, sample.required)
            << page.name.toStdString() << ": " << sample.what.toStdString();
    }
}

TEST(GalleryContrastTest, PopoverTextsAndIconsReadInBothSchemes) {
    Lowest lowest;
    // The callback returns true whatever was measured: a failure is recorded by the expectations
    // in expectReadable, not passed back through the visit.
    EXPECT_TRUE(gallery::visitPopoverPages([&](const gallery::WindowPage& page) {
        expectReadable(page, lowest);
        return true;
    }));
}

TEST(GalleryContrastTest, SettingsTextsAndIconsReadInBothSchemes) {
    Lowest lowest;
    EXPECT_TRUE(gallery::visitSettingsPages([&](const gallery::WindowPage& page) {
        expectReadable(page, lowest);
        return true;
    }));
}

TEST(GalleryContrastTest, WelcomeTextsAndIconsReadInBothSchemes) {
    Lowest lowest;
    EXPECT_TRUE(gallery::visitOnboardingPages([&](const gallery::WindowPage& page) {
        expectReadable(page, lowest);
        return true;
    }));
}

// The island drawn expanded over a plain backdrop, with its row shown or hidden.
QImage island(NotchAlertAppearance appearance, ColorScheme scheme, IslandFeedback feedback,
              const QColor& backdrop, bool content, QRectF* card = nullptr,
              QRect* close = nullptr) {
    IslandModel model;
    model.setAppearance(appearance);
    model.setFeedback(feedback);
    model.setExpanded(true);
    model.setContentVisible(content);
    const FixedDesktopAppearance desktop(scheme, true);
    const IslandLayout layout{328, 150, 0, 12, false};
    IslandAlertView view(
        model, layout, [] {}, desktop);
    view.resize(islandPanelGeometry(layout, QRectF(0, 0, 1920, 1080)).size());
    // Two pixels per logical unit: the image is twice the view's size, and the device pixel ratio
    // lets the view draw in its own coordinates. pixels() applies the same factor, so the two must
    // change together.
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(backdrop);
    // DrawChildren without DrawWindowBackground leaves the backdrop visible where the view itself
    // paints nothing.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (card != nullptr) {
        *card = view.islandRect();
    }
    if (close != nullptr) {
        *close = view.closeButton()->geometry();
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// toAlignedRect() rounds outwards, so a partly covered pixel is kept: x 10.25 with width 20
// becomes 20.5 to 60.5, and the result spans pixels 20 to 60.
QRect pixels(const QRectF& rect) {
    return QRectF(rect.topLeft() * 2, rect.size() * 2).toAlignedRect();
}

TEST(GalleryContrastTest, IslandTextsReadOverAnyBackdrop) {
    // From white to black, and the saturated colours a desktop's content may show.
    const QColor backdrops[] = {
        Qt::white, QColor(200, 200, 200), QColor(128, 128, 128), QColor(60, 60, 60),
        Qt::black, QColor(255, 220, 0),   QColor(0, 90, 255),    QColor(230, 30, 30)};
    Lowest lowest;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        for (const NotchAlertAppearance appearance : allNotchAlertAppearances) {
            for (const IslandFeedback feedback : allIslandFeedbacks) {
                for (const QColor& backdrop : backdrops) {
                    QRectF card;
                    QRect close;
                    const QImage shown =
                        island(appearance, scheme, feedback, backdrop, true, &card, &close);
                    // Same arguments but for the row, so the pixels that differ from the shown
                    // picture are the row's, whatever the island and backdrop look like beneath.
                    const QImage hidden = island(appearance, scheme, feedback, backdrop, false);
                    // The row: tile 17 from the left, texts 12 after its 40, close at the right;
                    // the title above the row's middle, the subtitle below.
                    const double middle = close.center().y() + 0.5;
                    // With the middle at 50.5 the row runs from 30.5 to 70.5: the title has the
                    // upper half, the subtitle 51.5 to 70.5.
                    const double rowTop = middle - 20;
                    const double textLeft = card.left() + 17 + 40 + 12;
                    // Ending 4 before the close button keeps the button's pixels from being
                    // counted as title.
                    const QRectF title(textLeft, rowTop, close.left() - 4 - textLeft,
                                       middle - rowTop);
                    const QRectF subtitle(textLeft, middle + 1, title.width(), 19);
                    const QRectF tile(card.left() + 17, rowTop, 40, 40);
                    const QString what =
                        QStringLiteral("%1 %2 %3 over %4")
                            .arg(QString::fromUtf8(rawValue(appearance).data()),
                                 dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                 vertavo::title(feedback), backdrop.name());
                    // The texts are measured against the picture without the row. The symbol is
                    // measured on the shown picture alone, in the middle 32 by 32 of its tile, so
                    // the tile's edge and what lies outside it do not count.
                    const ContrastSample samples[] = {
                        {what + QStringLiteral(" title"),
                         testing::markContrast(shown, hidden, pixels(title)), 4.5},
                        {what + QStringLiteral(" subtitle"),
                         testing::markContrast(shown, hidden, pixels(subtitle)), 4.5},
                        {what + QStringLiteral(" symbol"),
                         testing::contrastOnGround(shown, pixels(tile.adjusted(4, 4, -4, -4))),
                         3.0},
                    };
                    for (const ContrastSample& sample : samples) {
                        lowest.note(dark, sample);
                        EXPECT_GE(sample.ratio, sample.required) << sample.what.toStdString();
                    }
                }
            }
        }
    }
}

TEST(GalleryContrastTest, MeasuresKnownPairsAndSeesMissingText) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21 for
    // white on black.
    EXPECT_NEAR(testing::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(testing::contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(testing::contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    QImage ground(8, 8, QImage::Format_RGB32);
    ground.fill(Qt::white);
    QImage marked = ground;
    marked.setPixelColor(3, 3, QColor(118, 118, 118));
    marked.setPixelColor(4, 3, QColor(200, 200, 200));  // an antialiased edge
    // The paler edge pixel alone would give about 1.67, so 4.54 shows that the strongest mark
    // decides and soft edges do not pull a readable text down.
    EXPECT_NEAR(testing::markContrast(marked, ground, marked.rect()), 4.54, 0.01);
    // This one gets no second picture and has to find the ground in the image itself, yet must
    // reach the same ratio.
    EXPECT_NEAR(testing::contrastOnGround(marked, marked.rect()), 4.54, 0.01);
    // A text that draws nothing measures 1:1, so it fails.
    EXPECT_EQ(testing::markContrast(ground, ground, ground.rect()), 1.0);
}

}  // namespace
}  // namespace vertavo
