/*
 * Renders the alert view into an off-screen image and checks its geometry, pixel colours, shadow,
 * accessibility texts and animations, along with the easing curves behind them. Most view tests go
 * through one fixture that owns a model, a fixed desktop appearance and the view: a test changes
 * the model, the view follows, and the test reads the view's state or the rendered pixels.
 * Animated tests create a manual driver first and step time by hand, so an intermediate state is
 * reached at a chosen millisecond. Several helpers turn pixels into measures such as edge position
 * and edge sharpness, and the expected positions are hand-computed from the two layouts below.
 */
#include "notch/island_alert_view.h"

#include "notch/island_easing.h"
#include "notch/island_model.h"
#include "notch/manual_animation_driver.h"

#include <QAbstractButton>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace vertavo {
namespace {

// The fields are, in order, grown width, collapsed width, cutout height, gap above the island and
// whether it is attached to the top edge. The grown card is 76 high plus the cutout: 32 + 76 = 108
// with a housing, 76 without.
const IslandLayout housingLayout{328, 185, 32, 0, true};
const IslandLayout floatingLayout{328, 150, 0, 12, false};

// A view sized like its panel, with a model set without animation.
struct Island {
    explicit Island(const IslandLayout& layout, NotchAlertAppearance appearance,
                    ColorScheme desktopScheme = ColorScheme::light, bool expanded = true,
                    bool reduceMotion = false)
        : desktop(desktopScheme, reduceMotion),
          view(
              model, layout, [this] { ++dismissals; }, desktop) {
        // The appearance and both visibility flags are set after the view exists, so they reach it
        // as model changes, and no animation is passed, so the final state is there at once.
        model.setAppearance(appearance);
        model.setExpanded(expanded);
        model.setContentVisible(expanded);
        // Only the size is taken from the panel geometry, so the position on the 1920 × 1080
        // screen does not matter: 368 × 140 for the housing layout, 368 × 120 for the floating
        // one.
        view.resize(islandPanelGeometry(layout, QRectF(0, 0, 1920, 1080)).size());
    }

    QImage render() {
        // A new QImage holds uninitialised memory, so it is cleared to transparent before drawing.
        // Passing DrawChildren alone leaves out the window background, which would otherwise fill
        // the pixels that the tests expect to have zero alpha.
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Declaration order matters: the view is built from the model and the desktop, so both must be
    // constructed before it and destroyed after it. The counter also precedes the view, whose
    // callback increments it through the captured this.
    IslandModel model;
    FixedDesktopAppearance desktop;
    int dismissals = 0;
    IslandAlertView view;
};

// Un-premultiplied colour of one pixel.
QColor pixel(const QImage& image, double x, double y) {
    // The casts truncate, so a point picks the pixel that contains it: 1.5 reads index 1, the
    // second row or column. Coordinates must not be negative and must lie inside the image.
    return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

// Compares channel by channel with an inclusive tolerance, alpha included. Callers that want to
// judge colour apart from opacity pass colours built without alpha, which are then opaque on both
// sides.
bool near(const QColor& actual, const QColor& expected, int tolerance = 4) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

std::string describe(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha())
        .toStdString();
}

// Colour channels run from 0 to 255 but alpha from 0 to 1, as in the expected values of the tests:
// 0.82 becomes an 8-bit alpha of 209.
QColor rgba(int r, int g, int b, double alpha) {
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

TEST(IslandAlertViewTest, CardSizesFollowTheLayout) {
    struct Case {
        const char* name;
        IslandLayout layout;
        bool expanded;
        QRectF island;
    };
    // Panels are 368 wide: the island is centred with 20 px room each side when grown.
    const std::vector<Case> cases = {
        {"grown with a housing", housingLayout, true, {20, 0, 328, 108}},
        {"tab with a housing", housingLayout, false, {91.5, 0, 185, 32}},
        {"grown without a housing", floatingLayout, true, {20, 12, 328, 76}},
        {"collapsed without a housing", floatingLayout, false, {109, 12, 150, 8}},
        {"narrow screen", IslandLayout{268, 150, 0, 12, false}, true, {20, 12, 268, 76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each rectangle follows from centring in the panel: the 185 px tab starts at (368 − 185)
        // / 2 = 91.5 and the 150 px one at 109. The narrow layout gets a panel of 308, so its 268
        // px card still starts at 20.
        Island island(c.layout, NotchAlertAppearance::black, ColorScheme::dark, c.expanded);
        EXPECT_EQ(island.view.islandRect(), c.island);
    }
}

TEST(IslandAlertViewTest, SchemeFollowsAppearanceThenDesktop) {
    using A = NotchAlertAppearance;
    // Both desktop schemes are tried so that black and white are seen to ignore the desktop, while
    // system and liquidGlass must return whatever it has.
    for (const ColorScheme desktop : {ColorScheme::dark, ColorScheme::light}) {
        EXPECT_EQ(effectiveScheme(A::black, desktop), ColorScheme::dark);
        EXPECT_EQ(effectiveScheme(A::white, desktop), ColorScheme::light);
        EXPECT_EQ(effectiveScheme(A::system, desktop), desktop);
        EXPECT_EQ(effectiveScheme(A::liquidGlass, desktop), desktop);
    }
    // The preferred scheme is the one an appearance insists on. An empty optional means it has no
    // preference and leaves the choice to the desktop.
    EXPECT_EQ(preferredScheme(A::black), ColorScheme::dark);
    EXPECT_EQ(preferredScheme(A::white), ColorScheme::light);
    EXPECT_EQ(preferredScheme(A::system), std::nullopt);
    EXPECT_EQ(preferredScheme(A::liquidGlass), std::nullopt);
}

// Colours of the grown card at its top and bottom edge (inside the hairline, clear of the
// content) and the brightest or darkest title pixel, per appearance and desktop scheme.
TEST(IslandAlertViewTest, ColoursPerAppearanceAndScheme) {
    using A = NotchAlertAppearance;
    // The alpha of titleInk also acts as a flag further down: 255 stands for white text, anything
    // less for the dark translucent text.
    struct Case {
        A appearance;
        ColorScheme desktop;
        QColor top;
        QColor bottom;
        QColor titleInk;
    };
    const QColor opaqueBlack = rgba(0, 0, 0, 1);
    const QColor opaqueWhite = rgba(255, 255, 255, 1);
    const QColor lightTitle = rgba(0, 0, 0, 0.82);
    const std::vector<Case> cases = {
        {A::black, ColorScheme::light, opaqueBlack, opaqueBlack, opaqueWhite},
        {A::black, ColorScheme::dark, opaqueBlack, opaqueBlack, opaqueWhite},
        {A::white, ColorScheme::dark, opaqueWhite, opaqueWhite, lightTitle},
        {A::white, ColorScheme::light, opaqueWhite, opaqueWhite, lightTitle},
        {A::system, ColorScheme::dark, opaqueBlack, opaqueBlack, opaqueWhite},
        {A::system, ColorScheme::light, opaqueWhite, opaqueWhite, lightTitle},
        {A::liquidGlass, ColorScheme::dark, rgba(16, 18, 24, 0.68), rgba(16, 18, 24, 0.74),
         opaqueWhite},
        {A::liquidGlass, ColorScheme::light, rgba(250, 250, 252, 0.84), rgba(250, 250, 252, 0.82),
         lightTitle},
    };
    for (const Case& c : cases) {
        for (const IslandLayout& layout : {housingLayout, floatingLayout}) {
            SCOPED_TRACE(std::string(rawValue(c.appearance)) +
                         (c.desktop == ColorScheme::dark ? " on dark" : " on light") +
                         (layout.attached ? ", housing" : ", floating"));
            // The fixture is grown by default, so the content is visible and the title has ink to
            // measure. Building it anew for each combination keeps state from one case out of the
            // next.
            Island island(layout, c.appearance, c.desktop);
            const QImage image = island.render();
            const QRectF card = island.view.islandRect();
            const double x = card.center().x();
            // Both samples sit in the second row from their edge. With a housing the card covers
            // rows 0 to 107, so they read rows 1 and 106.
            const QColor top = pixel(image, x, card.top() + 1.5);
            const QColor bottom = pixel(image, x, card.bottom() - 1.5);
            // Gradients are sampled a pixel inside their ends. Under a translucent card its own
            // faint shadow adds a little alpha.
            const int extra = c.appearance == A::liquidGlass ? 12 : 0;
            // Colour and opacity are checked separately because the shadow may only add alpha. For
            // the dark glass top, 0.68 is an alpha of 173, so 169 to 189 is accepted; an opaque
            // card gets no extra room.
            for (const auto& [actual, expected] : {std::pair{top, c.top}, {bottom, c.bottom}}) {
                // Below 10 % the colour of a pixel is too coarse to compare.
                EXPECT_TRUE(expected.alphaF() < 0.1 ||
                            near(QColor(actual.red(), actual.green(), actual.blue()),
                                 QColor(expected.red(), expected.green(), expected.blue()), 30))
                    << describe(actual);
                EXPECT_GE(actual.alpha(), expected.alpha() - 4) << describe(actual);
                EXPECT_LE(actual.alpha(), expected.alpha() + 4 + extra) << describe(actual);
            }

            // The title's ink: the most opaque pixel furthest from the card's own colour.
            const QRgb card0 = image.pixel(static_cast<int>(card.left()) + 60,
                                           static_cast<int>(card.top() + layout.cutoutHeight + 8));
            // The reference colour card0 is taken 8 px below the cutout, above the content row.
            // Starting best at −1 makes the first pixel scanned win even at distance 0, so ink is
            // a real pixel whatever the card looks like.
            QColor ink;
            int best = -1;
            // The window covers part of the title: for the housing card columns 89 to 179 and rows
            // 54 to 69. Both the row bounds and the reference include cutoutHeight, because the
            // content moves down with the housing.
            for (int px = static_cast<int>(card.left()) + 69; px < card.left() + 160; ++px) {
                for (int py = static_cast<int>(card.top() + layout.cutoutHeight + 22);
                     py < card.top() + layout.cutoutHeight + 38; ++py) {
                    const QRgb candidate = image.pixel(px, py);
                    // The distance adds up all four channels. Alpha counts too, since text on a
                    // translucent card differs from it in opacity as well as in colour. On a tie
                    // the pixel found first is kept.
                    const int distance = std::abs(qRed(candidate) - qRed(card0)) +
                                         std::abs(qGreen(candidate) - qGreen(card0)) +
                                         std::abs(qBlue(candidate) - qBlue(card0)) +
                                         std::abs(qAlpha(candidate) - qAlpha(card0));
                    if (distance > best) {
                        best = distance;
                        ink = image.pixelColor(px, py);
                    }
                }
            }
            if (c.appearance != A::liquidGlass) {
                // Over an opaque card the ink is the text colour composed onto the card.
                const int grey = static_cast<int>(std::lround(255 * (1 - c.titleInk.alphaF())));
                const QColor expected =
                    c.titleInk.alpha() == 255 ? c.titleInk : rgba(grey, grey, grey, 1);
                // The tolerance is wider than the default because smoothed glyph edges may leave
                // even the strongest pixel slightly short of the full text colour.
                EXPECT_TRUE(near(ink, expected, 12)) << describe(ink);
            } else {
                // White text on a dark desktop, near-black text on a light one.
                EXPECT_EQ(ink.value() > 200, c.titleInk.alpha() == 255) << describe(ink);
                EXPECT_EQ(ink.value() < 80, c.titleInk.alpha() != 255) << describe(ink);
            }
        }
    }
}

// The collapsed floating island still has a rectangle of 150 × 8, but it must not show on the
// desktop. Every pixel of the panel is scanned, so a leftover shadow, hairline or piece of content
// would also be caught.
TEST(IslandAlertViewTest, CollapsedFloatingIslandIsFullyTransparent) {
    for (const NotchAlertAppearance appearance : allNotchAlertAppearances) {
        SCOPED_TRACE(std::string(rawValue(appearance)));
        Island island(floatingLayout, appearance, ColorScheme::dark, false);
        const QImage image = island.render();
        bool anyInk = false;
        for (int y = 0; y < image.height() && !anyInk; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) != 0) {
                    anyInk = true;
                    // The break leaves only the current row; the outer loop stops through its own
                    // condition on anyInk.
                    break;
                }
            }
        }
        EXPECT_FALSE(anyInk);
    }
}

TEST(IslandAlertViewTest, CollapsedTabWithHousingIsOpaqueSquareTopAndCastsNoShadow) {
    Island island(housingLayout, NotchAlertAppearance::system, ColorScheme::dark, false);
    const QImage image = island.render();
    const QRectF tab = island.view.islandRect();
    // Opaque black up to the square top corners (the hairline only tints the outermost pixel).
    for (const QPointF& point : {QPointF(tab.left() + 1.5, 1.5), QPointF(tab.right() - 1.5, 1.5),
                                 QPointF(tab.center().x(), 16)}) {
        // QColor(0, 0, 0) has full alpha, so the equality checks opacity together with colour. The
        // tab starts at 91.5, so the first point reads column 93, in row 1.
        EXPECT_EQ(pixel(image, point.x(), point.y()), QColor(0, 0, 0));
    }
    // Column 92 in row 31 is the bottom-left corner of the 32 px tab, and it must be empty where
    // the same column position at the top is filled. The next two samples lie 4 px below the tab
    // and about 3 px to its left.
    EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(tab.left()) + 1, 31)), 0);    // round bottom
    EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(tab.center().x()), 36)), 0);  // no shadow
    EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(tab.left()) - 3, 10)), 0);
}

TEST(IslandAlertViewTest, GrownIslandCastsAShadowBelowAndFloatingOneHasRoundTopCorners) {
    Island island(floatingLayout, NotchAlertAppearance::white, ColorScheme::light);
    const QImage image = island.render();
    const QRectF card = island.view.islandRect();
    // The card ends at y = 88, so this reads row 92. An alpha from 21 to 76 accepts a visible but
    // soft shadow, and the low value requires it to be black rather than tinted.
    const QColor shadow = pixel(image, card.center().x(), card.bottom() + 4);
    EXPECT_GT(shadow.alpha(), 20);
    EXPECT_LT(shadow.alpha(), 0.3 * 255);
    EXPECT_LT(shadow.value(), 10);
    // The top-left corner is cut round; the panel above the island stays clear.
    EXPECT_LT(
        qAlpha(image.pixel(static_cast<int>(card.left()) + 1, static_cast<int>(card.top()) + 1)),
        40);
    EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(card.center().x()), 2)), 0);
}

// The shadow is cast from the island wherever the island is drawn: as strong on its left as on
// its right, stronger below than above (it falls 5 down), and gone beyond its blur's reach.
TEST(IslandAlertViewTest, ShadowLiesEvenlyAroundTheCardAndFallsBelowIt) {
    for (const IslandLayout& layout : {floatingLayout, housingLayout}) {
        SCOPED_TRACE(layout.attached ? "housing" : "floating");
        Island island(layout, NotchAlertAppearance::white, ColorScheme::light);
        const QImage image = island.render();
        const QRectF card = island.view.islandRect();
        // A row 40 px down is well away from the corners, so the left and right samples see a
        // straight edge.
        const double middle = card.top() + 40;
        // Pixels whose centres lie 2.5 outside the card's left and right edges.
        const int left = qAlpha(image.pixel(static_cast<int>(card.left()) - 3, middle));
        const int right = qAlpha(image.pixel(static_cast<int>(card.right()) + 2, middle));
        EXPECT_GT(left, 10);
        EXPECT_NEAR(left, right, 2);
        // This pixel's centre is also 2.5 px outside the card, so its strength compares directly
        // with the sides and the difference comes from the downward offset alone.
        const int below = qAlpha(
            image.pixel(static_cast<int>(card.center().x()), static_cast<int>(card.bottom()) + 2));
        EXPECT_GT(below, left);
        // The attached card touches the panel's top edge, so there is no row above it to read.
        if (!layout.attached) {
            const int above = qAlpha(
                image.pixel(static_cast<int>(card.center().x()), static_cast<int>(card.top()) - 3));
            EXPECT_LT(above, left);
        }
        // The panel leaves 20 px beside the card, so 19 px out is still inside the image, at
        // column 1. Downwards the limit is the 5 px fall plus 16, which reads row 109 of 120 or
        // 129 of 140.
        EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(card.left()) - 19, middle)), 0);
        EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(card.center().x()),
                                     static_cast<int>(card.bottom()) + 5 + 16)),
                  0);
    }
}

TEST(IslandAlertViewTest, CloseButtonActsOnlyWhileTheContentIsVisible) {
    Island island(housingLayout, NotchAlertAppearance::black, ColorScheme::dark);
    QAbstractButton* close = island.view.closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Dismiss posture alert"));
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Dismiss posture alert"));
    EXPECT_EQ(island.view.accessibleName(), QStringLiteral("A little posture reset"));

    // A child widget counts as visible only once its window is shown. Without this call the later
    // check that the button is hidden would pass for the wrong reason.
    island.view.show();
    // 17 px from the card's right edge, centred on the 40 px row that starts 50 px down.
    EXPECT_EQ(close->geometry(), QRect(20 + 328 - 17 - 24, 50 + 8, 24, 24));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(island.dismissals, 1);

    // The position is kept from before hiding, and the second click goes to the view itself, so it
    // lands where the button was. The count staying at 1 shows that the spot no longer dismisses.
    const QPoint centre = close->geometry().center();
    island.model.setContentVisible(false);
    EXPECT_FALSE(close->isVisible());
    EXPECT_TRUE(island.view.accessibleName().isEmpty());
    QTest::mouseClick(&island.view, Qt::LeftButton, {}, centre);
    EXPECT_EQ(island.dismissals, 1);
}

TEST(IslandAlertViewTest, MessageChangesRedrawSymbolColourAndTexts) {
    Island island(floatingLayout, NotchAlertAppearance::black, ColorScheme::dark);
    // The names are read straight after each model call, with no event loop turn between them, so
    // the view has to follow the model synchronously.
    island.model.setFeedback(IslandFeedback::ready);
    const QColor mint = island.view.accentColor();
    EXPECT_EQ(island.view.accessibleName(), QStringLiteral("You're ready"));
    island.model.setFeedback(IslandFeedback::recovered);
    EXPECT_EQ(island.view.accessibleName(), QStringLiteral("Nice reset"));
    EXPECT_EQ(island.view.accessibleDescription(), QStringLiteral("Keep sitting comfortably."));
    EXPECT_NE(island.view.accentColor(), mint);  // same symbol, other colour
    EXPECT_EQ(symbolName(IslandFeedback::ready), symbolName(IslandFeedback::recovered));
}

TEST(IslandEasingTest, SpringSettlesOnTargetAfterASmallOvershoot) {
    // The two arguments are the response time in seconds and the damping ratio. The resulting
    // curve maps the elapsed fraction of the duration, 0 to 1, to progress, and must end exactly
    // on 1 so that no jump remains at the end.
    const IslandEasing spring = IslandEasing::from(IslandAnimation::spring(0.28, 0.88));
    EXPECT_GT(spring.duration, 0.2);
    EXPECT_LT(spring.duration, 0.5);
    EXPECT_DOUBLE_EQ(spring.curve(0), 0);
    EXPECT_DOUBLE_EQ(spring.curve(1), 1);
    double peak = 0;
    // For a damping ratio of 0.88 the theoretical overshoot is exp(−π × 0.88 / √(1 − 0.88²)),
    // about 0.3 %, which lies between the two bounds below. The 101 samples are dense enough to
    // meet that peak.
    for (int i = 0; i <= 100; ++i) {
        peak = std::max(peak, spring.curve(i / 100.0));
    }
    EXPECT_GT(peak, 1.0);   // 0.88 is under-damped
    EXPECT_LT(peak, 1.01);  // but only just
    EXPECT_GT(spring.curve(0.5), 0.9);
    // Critical damping never overshoots.
    const IslandEasing critical = IslandEasing::from(IslandAnimation::spring(0.28, 1.0));
    for (int i = 0; i <= 100; ++i) {
        EXPECT_LE(critical.curve(i / 100.0), 1.0);
    }
}

TEST(IslandEasingTest, EaseOutAndNone) {
    const IslandEasing easeOut = IslandEasing::from(IslandAnimation::easeOut(0.18));
    EXPECT_DOUBLE_EQ(easeOut.duration, 0.18);
    EXPECT_NEAR(easeOut.curve(0.5), 1 - std::pow(0.5, 3), 1e-9);  // out-cubic
    // Having no animation and easing over no time both come out as a duration of 0.
    EXPECT_DOUBLE_EQ(IslandEasing::from(IslandAnimation::none()).duration, 0);
    EXPECT_DOUBLE_EQ(IslandEasing::from(IslandAnimation::easeOut(0)).duration, 0);
}

// Alpha is left out, so the result runs from 0 for equal colours to 765 between black and white.
int difference(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Horizontal position where the symbol tile's colour reaches half of its full strength, on the
// tile's middle line: robust to blur, so it measures the tile's scale.
double tileEdge(const QImage& image, double left, double y) {
    // The tile starts 17 px from the card's left edge. The background is read 4 px in, ahead of
    // the tile, and the full colour 6 px inside it, clear of a blurred edge.
    const QColor background = pixel(image, left + 4, y);
    const QColor inside = pixel(image, left + 17 + 6, y);
    const double full = difference(inside, background);
    // The scan passes the inside sample at 23 px, so a crossing is found by then. If both samples
    // have the same colour, the threshold is 0 and the result is 5, far enough from 17 to fail the
    // callers' checks.
    for (int x = static_cast<int>(left) + 5; x < left + 40; ++x) {
        if (difference(pixel(image, x, y), background) >= full / 2) {
            return x - left;
        }
    }
    return -1;
}

// Sharpness of the same edge: pixels from 10 % to 90 % of the tile's colour.
int edgeWidth(const QImage& image, double left, double y) {
    const QColor background = pixel(image, left + 4, y);
    const QColor inside = pixel(image, left + 17 + 6, y);
    const double full = difference(inside, background);
    // Each index keeps the first pixel that reaches its threshold, with −1 for not found yet. A
    // sharp edge reaches both in one pixel and gives 0; strengths of 0, 20, 50 and 95 % in a row
    // give 2.
    int low = -1;
    int high = -1;
    for (int x = static_cast<int>(left) + 5; x < left + 40; ++x) {
        const double d = difference(pixel(image, x, y), background);
        if (low < 0 && d >= 0.1 * full) {
            low = x;
        }
        if (high < 0 && d >= 0.9 * full) {
            high = x;
        }
    }
    return high - low;
}

TEST(IslandAlertViewTest, ContentFadesInFromBlurredAndShrunkUnlessMotionIsReduced) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "full motion");
        // The driver is declared before the island so that it is in place when the animations
        // start and is destroyed after the view.
        testing::ManualAnimationDriver driver;
        Island island(floatingLayout, NotchAlertAppearance::white, ColorScheme::light, true,
                      reduceMotion);
        // The fixture has already made the content visible, so it is hidden first; otherwise
        // showing it would be no change and there would be nothing to animate.
        island.model.setContentVisible(false);
        island.model.setContentVisible(true, IslandAnimation::easeOut(0.18));
        driver.advanceBy(90);  // half-way in time: out-cubic gives 0.875
        EXPECT_NEAR(island.view.contentProgress(), 0.875, 0.02);
        const QImage image = island.render();
        const QRectF card = island.view.islandRect();
        const double rowMiddle = card.top() + 18 + 20;
        // Both helpers measure against the tile's present colour, so the fade, which also runs
        // under reduced motion, does not shift the result. What remains is the effect of scale and
        // blur.
        const double edge = tileEdge(image, card.left(), rowMiddle);

        if (reduceMotion) {
            EXPECT_NEAR(edge, 17, 1);  // full size
            EXPECT_LE(edgeWidth(image, card.left(), rowMiddle), 1);
        } else {
            // Scaled to 0.76 + 0.24 × 0.875 = 0.97 about the tile's centre: 0.6 px in.
            EXPECT_GE(edge, 17);
            EXPECT_GE(edgeWidth(image, card.left(), rowMiddle), 2);  // blurred
        }
        // This brings the total to 290 ms, past the 180 ms duration. Both variants must then end
        // the same: progress of exactly 1 and a sharp tile at full size.
        driver.advanceBy(200);
        EXPECT_DOUBLE_EQ(island.view.contentProgress(), 1.0);
        const QImage settled = island.render();
        EXPECT_NEAR(tileEdge(settled, card.left(), rowMiddle), 17, 1);
        EXPECT_LE(edgeWidth(settled, card.left(), rowMiddle), 1);
    }
}

TEST(IslandAlertViewTest, GrowsWithTheControllersSpring) {
    testing::ManualAnimationDriver driver;
    Island island(housingLayout, NotchAlertAppearance::black, ColorScheme::dark, false);
    island.model.setExpanded(true, IslandAnimation::spring(0.28, 0.88));
    driver.advanceBy(50);
    const QRectF growing = island.view.islandRect();
    // Being strictly between the collapsed and grown widths proves that the change is animated
    // rather than applied at once.
    EXPECT_GT(growing.width(), 185);
    EXPECT_LT(growing.width(), 328);
    // A full second exceeds the spring's whole duration, so the rectangle must be exact, with no
    // remainder of the overshoot. The way back is stepped by just its own 240 ms.
    driver.advanceBy(1000);
    EXPECT_EQ(island.view.islandRect(), QRectF(20, 0, 328, 108));
    island.model.setExpanded(false, IslandAnimation::easeOut(0.24));
    driver.advanceBy(240);
    EXPECT_EQ(island.view.islandRect(), QRectF(91.5, 0, 185, 32));
}

// The panel, and so the view, outlives the controller that owns the model: animations still
// running when the model goes must neither read it nor leave anything drawn or clickable.
TEST(IslandAlertViewTest, ModelGoingMidAnimationStopsTheViewSafely) {
    testing::ManualAnimationDriver driver;
    // Held by pointer so that it can be destroyed while the view lives, which the fixture's member
    // order rules out.
    auto model = std::make_unique<IslandModel>();
    FixedDesktopAppearance desktop(ColorScheme::dark, false);
    int dismissals = 0;
    IslandAlertView view(
        *model, housingLayout, [&] { ++dismissals; }, desktop);
    view.resize(368, 140);
    view.show();
    model->setAppearance(NotchAlertAppearance::black);
    model->setExpanded(true, IslandAnimation::spring(0.28, 0.88));
    model->setContentVisible(true, IslandAnimation::easeOut(0.18));
    driver.advanceBy(50);
    const double grown = view.expansion();
    // If the animation had not started or had already finished, the rest of the test would prove
    // nothing, so it stops here.
    ASSERT_GT(grown, 0);
    ASSERT_LT(grown, 1);

    model.reset();
    driver.advanceBy(1000);
    EXPECT_DOUBLE_EQ(view.expansion(), grown) << "animations stop with the model";
    // The expansion keeps its last value, so the empty shape cannot come from a collapsed state:
    // the view has to notice that the model is gone. The pixel read below is the middle of the
    // grown card.
    EXPECT_TRUE(view.currentIslandShape().isEmpty());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(184, 54)), 0);
    EXPECT_FALSE(view.closeButton()->isVisible());
    EXPECT_TRUE(view.accessibleName().isEmpty());
    // QAbstractButton::click() also works on a hidden button, so the visibility check alone would
    // not show that dismissing is cut off from the callback.
    view.closeButton()->click();
    EXPECT_EQ(dismissals, 0);
}

}  // namespace
}  // namespace vertavo
