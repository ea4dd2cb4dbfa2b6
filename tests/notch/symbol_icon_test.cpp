#include "notch/symbol_icon.h"

#include "notch/island_feedback.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vertavo {
namespace {

bool listed(const QString& name) {
    return std::any_of(symbolNames.begin(), symbolNames.end(), [&](std::string_view known) {
        return name == QString::fromUtf8(known.data(), static_cast<qsizetype>(known.size()));
    });
}

bool knownRoot(const QString& name) {
    const QString root = name.section('.', 0, 0);
    return std::any_of(symbolNames.begin(), symbolNames.end(), [&](std::string_view known) {
        return root == QString::fromUtf8(known.data(), static_cast<qsizetype>(known.size()))
                           .section('.', 0, 0);
    });
}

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
    EXPECT_EQ(files.size(), static_cast<qsizetype>(symbolNames.size()));
    for (const QString& file : files) {
        EXPECT_TRUE(listed(file.chopped(4))) << file.toStdString();
    }
}

// Symbol names written in the program's sources, wherever they are handed to SymbolIcon or to
// a `symbol…` function, must resolve.
TEST(SymbolIconTest, EveryNameTheSourcesUseResolves) {
    const QRegularExpression use(QStringLiteral(
        R"re((?:SymbolIcon::\w+|[sS]ymbol\w*)\s*\(\s*(?:\w+\s*,\s*)?"([a-z0-9.]+)")re"));
    const QRegularExpression literal(
        QStringLiteral(R"re(return\s+QStringLiteral\("([a-z0-9.]+)"\))re"));
    QDirIterator files(QStringLiteral(VERTAVO_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    int uses = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const bool namesSymbols = text.contains(QStringLiteral("ymbol"));
        for (const QRegularExpression* pattern : {&use, &literal}) {
            if (pattern == &literal && !namesSymbols) {
                continue;
            }
            auto matches = pattern->globalMatch(text);
            while (matches.hasNext()) {
                const QString name = matches.next().captured(1);
                // A returned text counts as a symbol name when it starts like one (a typo such as
                // "camera.fill" is caught; "data.json" is not a symbol).
                if (pattern == &literal && !listed(name) && !knownRoot(name)) {
                    continue;
                }
                ++uses;
                EXPECT_TRUE(listed(name) && SymbolIcon::exists(name.toStdString()))
                    << name.toStdString() << " in " << file.fileName().toStdString();
            }
        }
    }
    EXPECT_GT(uses, 0);
}

TEST(SymbolIconTest, UnknownNamesDrawNothing) {
    EXPECT_FALSE(SymbolIcon::exists("no.such.symbol"));
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_FALSE(SymbolIcon::paint(painter, QRectF(0, 0, 24, 24), "no.such.symbol", Qt::black));
    painter.end();
    EXPECT_EQ(inkedPixels(image), 0);
    EXPECT_EQ(inkedPixels(SymbolIcon::pixmap("no.such.symbol", 16, Qt::black).toImage()), 0);
}

TEST(SymbolIconTest, HeavierWeightInksMore) {
    const QImage regular = SymbolIcon::pixmap("xmark", 24, Qt::black).toImage();
    const QImage heavy = SymbolIcon::pixmap("xmark", 24, Qt::black, 1.0, 3.5).toImage();
    EXPECT_GT(inkedPixels(heavy), inkedPixels(regular));
}

}  // namespace
}  // namespace vertavo
