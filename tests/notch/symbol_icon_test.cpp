/*
 * Holds the list of symbol names against what depends on it: the built-in resources, the icon
 * folder in the source tree, and the names that feedback messages and the monitor status produce.
 * The drawing tests then render symbols into small images and judge them by their pixels, through
 * coverage, colour and a few chosen points. They cover both ways of drawing, pixmap() for a
 * finished picture and paint() for an existing painter.
 */
#include "notch/symbol_icon.h"

#include "core/detection_state.h"
#include "monitor/monitor_status.h"
#include "notch/island_feedback.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vertavo {
namespace {

// The size is passed along because a string_view need not end in a null character.
bool listed(const QString& name) {
    return std::any_of(symbolNames.begin(), symbolNames.end(), [&](std::string_view known) {
        return name == QString::fromUtf8(known.data(), static_cast<qsizetype>(known.size()));
    });
}

// Counts a pixel with any coverage, so faint smoothed edges weigh as much as solid ones. A null
// image has no rows and gives 0.
int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(SymbolIconTest, EveryListedSymbolIsA24GridIconThatDrawsInTheCallersColour) {
    std::set<std::string_view> seen;
    for (const std::string_view name : symbolNames) {
        SCOPED_TRACE(std::string(name));
        // insert() reports false for a name already in the set. The folder test below compares
        // counts and depends on the list having no duplicates.
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        ASSERT_TRUE(SymbolIcon::exists(name));
        QFile file(SymbolIcon::resourcePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QSvgRenderer renderer(file.readAll());
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));

        const QColor tint(58, 97, 223);
        const QImage image = SymbolIcon::pixmap(name, 24, tint).toImage();
        EXPECT_GT(inkedPixels(image), 20);
        bool onlyTint = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Faint pixels are skipped because premultiplied storage rounds their colour away:
                // at alpha 10 a red of 58 is stored as 2 and reads back as 51. Above 128 the
                // rounding stays within the tolerance of 2.
                if (c.alpha() > 128 &&
                    (std::abs(c.red() - tint.red()) > 2 || std::abs(c.blue() - tint.blue()) > 2)) {
                    onlyTint = false;
                }
            }
        }
        EXPECT_TRUE(onlyTint);
    }
}

TEST(SymbolIconTest, EveryMessageSymbolIsListed) {
    for (const IslandFeedback feedback : allIslandFeedbacks) {
        EXPECT_TRUE(listed(symbolName(feedback))) << symbolName(feedback).toStdString();
    }
}

// The icon folder holds exactly the listed symbols, so nothing drawn is unreachable.
TEST(SymbolIconTest, IconFolderMatchesTheList) {
    const QDir icons(QStringLiteral(VERTAVO_SOURCE_DIR "/resources/icons"));
    const QStringList files = icons.entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Equal counts and every file being listed together give an exact match, since file names in a
    // folder are unique.
    EXPECT_EQ(files.size(), static_cast<qsizetype>(symbolNames.size()));
    for (const QString& file : files) {
        // Drops the four characters of ".svg" and keeps dots inside the name, so "stop.circle.svg"
        // becomes "stop.circle".
        EXPECT_TRUE(listed(file.chopped(4))) << file.toStdString();
    }
}

// Every symbol the status can name, in every situation the status rules tell apart, has an icon.
TEST(SymbolIconTest, EveryStatusSymbolResolves) {
    const DetectionState states[] = {DetectionState::needsCalibration,
                                     DetectionState::calibrating,
                                     DetectionState::good,
                                     DetectionState::slouching,
                                     DetectionState::noPerson,
                                     DetectionState::calibrationFailed};
    std::set<QString> seen;
    for (const DetectionState state : states) {
        // Six independent conditions, one per bit, give 64 combinations for each of the 6 states,
        // 384 in all. Flags 21 = 16 + 4 + 1, for example, means running, with a camera error and a
        // pending permission. A new condition needs a new bit and a doubled limit.
        for (int flags = 0; flags < 64; ++flags) {
            MonitorStatus status;
            status.state = state;
            status.permissionPending = (flags & 1) != 0;
            status.cameraDenied = (flags & 2) != 0;
            if ((flags & 4) != 0) {
                status.cameraError = QStringLiteral("The camera stopped sending frames.");
            }
            if ((flags & 8) != 0) {
                status.pauseReasons.insert(QStringLiteral("You paused"));
            }
            status.isRunning = (flags & 16) != 0;
            status.cameraReady = (flags & 32) != 0;
            const QString symbol = status.symbol();
            seen.insert(symbol);
            EXPECT_TRUE(listed(symbol) && SymbolIcon::exists(symbol.toStdString()))
                << symbol.toStdString() << " for state " << name(state) << ", flags " << flags;
        }
    }
    // Guards the loop itself: if symbol() gave the same name everywhere, the checks above would
    // pass while proving little.
    EXPECT_GE(seen.size(), 5U) << "the situations above reach the status's different symbols";
}

TEST(SymbolIconTest, UnknownNamesDrawNothing) {
    EXPECT_FALSE(SymbolIcon::exists("no.such.symbol"));
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, leftover bytes would count as ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_FALSE(SymbolIcon::paint(painter, QRectF(0, 0, 24, 24), "no.such.symbol", Qt::black));
    painter.end();
    EXPECT_EQ(inkedPixels(image), 0);
    EXPECT_EQ(inkedPixels(SymbolIcon::pixmap("no.such.symbol", 16, Qt::black).toImage()), 0);
}

TEST(SymbolIconTest, TheStopSymbolReadsAsASquareAtMenuSize) {
    // A stop mark is a square: at 16 px its corners are as solid as its middle, where a round
    // (record) mark leaves them empty; a ring of background parts it from the circle.
    const QImage image = SymbolIcon::pixmap("stop.circle", 16, Qt::black).toImage();
    // Stops here on a wrong size, because the fixed coordinates below could then lie outside the
    // image.
    ASSERT_EQ(image.size(), QSize(16, 16));
    const auto alpha = [&image](double x, double y) {
        return qAlpha(image.pixel(static_cast<int>(x), static_cast<int>(y)));
    };
    // The points mirror each other about the centre of the 16 pixels, as 5 + 10 = 15.
    for (const auto& [x, y] : {std::pair{5, 5}, {10, 5}, {5, 10}, {10, 10}}) {
        EXPECT_GT(alpha(x, y), 160) << x << "," << y;
    }
    EXPECT_GT(alpha(8, 8), 200);
    // One column left of the corner points the picture must already be nearly clear: this is the
    // gap between the square and its ring.
    EXPECT_LT(alpha(4, 8), 80);
}

TEST(SymbolIconTest, HeavierWeightInksMore) {
    const QImage regular = SymbolIcon::pixmap("xmark", 24, Qt::black).toImage();
    const QImage heavy = SymbolIcon::pixmap("xmark", 24, Qt::black, 1.0, 3.5).toImage();
    EXPECT_GT(inkedPixels(heavy), inkedPixels(regular));
}

// paint() keeps what it drew lately; asking again, after other colours, weights and sizes of
// the same symbol, draws each exactly as asked the first time.
TEST(SymbolIconTest, PaintDrawsEachColourWeightAndSizeAsAsked) {
    struct Variant {
        QColor tint;
        double weight;
        int side;
    };
    // Entries 0 and 1 differ only in colour, 1 and 2 only in weight, 1 and 3 only in size, and 0
    // and 4 only in size. If what paint() keeps were looked up without one of these, some entry
    // would get another's picture.
    const std::vector<Variant> variants = {
        {QColor(255, 149, 0), 2.0, 26}, {QColor(52, 199, 89), 2.0, 26},
        {QColor(52, 199, 89), 3.5, 26}, {QColor(52, 199, 89), 2.0, 40},
        {QColor(255, 149, 0), 2.0, 20},
    };
    auto draw = [](const Variant& v) {
        QImage image(v.side, v.side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        EXPECT_TRUE(SymbolIcon::paint(painter, QRectF(0, 0, v.side, v.side), "checkmark", v.tint,
                                      v.weight));
        return image;
    };
    std::vector<QImage> first;
    first.reserve(variants.size());
    // All variants are drawn once before any is repeated, so each repeat comes after requests for
    // the others.
    for (const Variant& v : variants) {
        first.push_back(draw(v));
    }
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        const Variant& v = variants[i];
        const QImage again = draw(v);
        EXPECT_EQ(again, first[i]);
        int opaque = 0;
        for (int y = 0; y < again.height(); ++y) {
            for (int x = 0; x < again.width(); ++x) {
                const QColor c = again.pixelColor(x, y);
                // Only fully opaque pixels show the tint unmixed, so the colour is compared there
                // and smoothed edges are left out.
                if (c.alpha() == 255) {
                    ++opaque;
                    EXPECT_LE(std::abs(c.red() - v.tint.red()), 2);
                    EXPECT_LE(std::abs(c.green() - v.tint.green()), 2);
                    EXPECT_LE(std::abs(c.blue() - v.tint.blue()), 2);
                }
            }
        }
        // Without an opaque pixel the colour checks above would not have run at all.
        EXPECT_GT(opaque, 0) << "some of the stroke is fully inked";
    }
    EXPECT_GT(inkedPixels(first[2]), inkedPixels(first[1]));  // heavier
    EXPECT_GT(inkedPixels(first[3]), inkedPixels(first[1]));  // larger
    EXPECT_LT(inkedPixels(first[4]), inkedPixels(first[0]));  // smaller
}

}  // namespace
}  // namespace vertavo
