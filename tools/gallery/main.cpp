// Writes PNG pictures of the island for every message in each appearance, on a dark and a light
// desktop, expanded and collapsed, with and without a camera housing, plus one overview sheet
// per housing kind, so a person can look at them.
#include "app_pages.h"
#include "core/notch_alert_appearance.h"
#include "gallery_support.h"
#include "notch/desktop_appearance.h"
#include "notch/island_alert_view.h"
#include "notch/island_feedback.h"
#include "notch/island_layout.h"
#include "notch/island_model.h"
#include "notch/symbol_icon.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

using namespace vertavo;

namespace {

// Renders island pictures off screen, then a sheet of symbols, then the pages of the application
// windows, all into the one directory given as argument. For each layout kind the main function
// walks scheme, appearance, feedback and expansion, and each combination goes through render and
// savePicture before it may also land on that kind's sheet. A running total counts every file,
// sheets included, and is printed at the end. The first picture that cannot be saved ends the run
// with exit code 1, leaving the files already written in place; a wrong argument count gives 2.
struct LayoutKind {
    QString name;
    IslandLayout layout;
};

// The result becomes part of a file name, so changing a string here renames the pictures.
QString feedbackName(IslandFeedback feedback) {
    switch (feedback) {
        case IslandFeedback::warning:
            return QStringLiteral("warning");
        case IslandFeedback::reminder:
            return QStringLiteral("reminder");
        case IslandFeedback::recovered:
            return QStringLiteral("recovered");
        case IslandFeedback::trackingLost:
            return QStringLiteral("trackingLost");
        case IslandFeedback::calibrating:
            return QStringLiteral("calibrating");
        case IslandFeedback::ready:
            return QStringLiteral("ready");
        case IslandFeedback::calibrationFailed:
            return QStringLiteral("calibrationFailed");
        case IslandFeedback::paused:
            return QStringLiteral("paused");
    }
    // The switch has no default, so this is reached only by a value outside the cases above.
    return QStringLiteral("unknown");
}

// Builds a fresh model and view for every picture, so no state carries over from one to the next.
// The model gets its final state before the view exists, and model and desktop are declared first
// so that they outlive the view that is given them.
QImage render(const IslandLayout& layout, NotchAlertAppearance appearance, ColorScheme scheme,
              IslandFeedback feedback, bool expanded) {
    IslandModel model;
    model.setAppearance(appearance);
    model.setFeedback(feedback);
    model.setExpanded(expanded);
    model.setContentVisible(expanded);
    const FixedDesktopAppearance desktop(scheme);
    IslandAlertView view(
        model, layout, [] {}, desktop);
    // The main function computes its sheet cells from the same screen rectangle; if the two
    // differed, the pictures would no longer fit their cells.
    const QRect frame = islandPanelGeometry(layout, QRectF(0, 0, 1512, 982));
    view.resize(frame.size());
    // Twice the pixels with a device pixel ratio of 2 keeps the logical size equal to the frame: a
    // 300 x 100 frame gives 600 x 200 pixels, still painted in 300 x 100 coordinates.
    QImage image(frame.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the transparent fill showing wherever the
    // view paints nothing.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A desktop-like backdrop so translucent islands can be judged.
void paintBackdrop(QPainter& painter, const QRect& area, ColorScheme scheme) {
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    if (scheme == ColorScheme::dark) {
        gradient.setColorAt(0, QColor(40, 48, 74));
        gradient.setColorAt(1, QColor(86, 52, 88));
    } else {
        gradient.setColorAt(0, QColor(170, 200, 235));
        gradient.setColorAt(1, QColor(238, 214, 186));
    }
    painter.fillRect(area, gradient);
}

}  // namespace

// The module the vertavo-gallery executable loads (platform/linux/program_launcher.h).
extern "C" __attribute__((visibility("default"))) int vertavo_program_main(int argc, char** argv) {
    // Has to run before QApplication is constructed, since that is when Qt picks its platform
    // plugin. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Checked after QApplication has taken its own options out of argc and argv, so only the
    // remaining arguments count.
    if (argc != 2) {
        std::fprintf(stderr, "usage: vertavo-gallery OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the directory already exists, so a rerun overwrites pictures of
    // the same name.
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "vertavo-gallery: cannot create %s\n", argv[1]);
        return 1;
    }

    IslandScreen housing;
    housing.frame = QRectF(0, 0, 1512, 982);
    housing.topInset = 32;
    // The two areas leave a gap from 663.5 to 848.5, 185 points wide and centred on the 1512-point
    // screen.
    housing.topLeftArea = QRectF(0, 0, 663.5, 32);
    housing.topRightArea = QRectF(848.5, 0, 663.5, 32);
    IslandScreen plain;
    plain.frame = QRectF(0, 0, 1920, 1080);
    const LayoutKind kinds[] = {{QStringLiteral("floating"), islandLayout(plain)},
                                {QStringLiteral("housing"), islandLayout(housing)}};
    const ColorScheme schemes[] = {ColorScheme::dark, ColorScheme::light};

    int written = 0;
    for (const LayoutKind& kind : kinds) {
        const QRect frame = islandPanelGeometry(kind.layout, QRectF(0, 0, 1512, 982));
        // One column per pair of scheme and appearance; the factor 2 must match the number of
        // entries in schemes.
        const int columns = static_cast<int>(allNotchAlertAppearances.size() * 2);
        // One row per feedback for the expanded islands, plus a last row for a collapsed one.
        const int rows = static_cast<int>(allIslandFeedbacks.size()) + 1;
        // The sheet is drawn at one pixel per point to stay small; the single pictures are sharp.
        QImage sheet(QSize(frame.width() * columns, frame.height() * rows),
                     QImage::Format_ARGB32_Premultiplied);
        QPainter sheetPainter(&sheet);
        int column = 0;
        for (const ColorScheme scheme : schemes) {
            for (const NotchAlertAppearance appearance : allNotchAlertAppearances) {
                const QString schemeName =
                    scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
                // The new sheet's pixels start uninitialised; painting each column over its full
                // height, last row included, covers them all.
                paintBackdrop(
                    sheetPainter,
                    QRect(column * frame.width(), 0, frame.width(), rows * frame.height()), scheme);
                for (std::size_t row = 0; row < allIslandFeedbacks.size(); ++row) {
                    const IslandFeedback feedback = allIslandFeedbacks[row];
                    for (const bool expanded : {true, false}) {
                        const QImage image =
                            render(kind.layout, appearance, scheme, feedback, expanded);
                        const QString name =
                            QStringLiteral("%1-%2-%3-%4-%5.png")
                                .arg(kind.name, QString::fromUtf8(rawValue(appearance).data()),
                                     schemeName, feedbackName(feedback),
                                     expanded ? QStringLiteral("expanded")
                                              : QStringLiteral("collapsed"));
                        if (!gallery::savePicture(image, out, name)) {
                            return 1;
                        }
                        ++written;
                        if (expanded) {
                            // The picture's pixel ratio makes it draw at its logical size, so it
                            // fills exactly one cell despite having twice the pixels each way.
                            sheetPainter.drawImage(QPoint(column * frame.width(),
                                                          static_cast<int>(row) * frame.height()),
                                                   image);
                        } else if (row == 0) {
                            // Only the first feedback's collapsed island goes on the sheet; the
                            // others are still saved as single files.
                            sheetPainter.drawImage(
                                QPoint(column * frame.width(), (rows - 1) * frame.height()), image);
                        }
                    }
                }
                ++column;
            }
        }
        // Painting has to finish before the sheet is saved.
        sheetPainter.end();
        if (!gallery::savePicture(sheet, out, QStringLiteral("overview-%1.png").arg(kind.name))) {
            return 1;
        }
        ++written;
    }
    // The symbol set at the sizes the program uses, with names.
    {
        const int cell = 150;
        const int perRow = 6;
        const int count = static_cast<int>(symbolNames.size());
        // The row count rounds up, so 13 symbols take (13 + 5) / 6 = 3 rows. Doubling the size
        // again pairs with the pixel ratio of 2.
        QImage symbols(QSize(cell * perRow, cell * ((count + perRow - 1) / perRow)) * 2,
                       QImage::Format_ARGB32_Premultiplied);
        symbols.setDevicePixelRatio(2);
        symbols.fill(Qt::white);
        QPainter painter(&symbols);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font;
        font.setPixelSize(8);
        painter.setFont(font);
        for (int i = 0; i < count; ++i) {
            // Fills row by row: index 8 falls in column 2, row 1, so its box starts at (300, 150).
            const QRect box((i % perRow) * cell, (i / perRow) * cell, cell, cell);
            const std::string_view name = symbolNames[static_cast<std::size_t>(i)];
            // The 40-point and 16-point icons with the 8-point gap between them span 64 points,
            // centred in the cell; both end above the text, which starts 60 points down.
            SymbolIcon::paint(painter, QRectF(box.center().x() - 32.0, box.top() + 10.0, 40, 40),
                              name, Qt::black);
            SymbolIcon::paint(painter, QRectF(box.center().x() + 16.0, box.top() + 26.0, 16, 16),
                              name, QColor(58, 97, 223));
            painter.setPen(Qt::darkGray);
            // The length is passed along because a string_view need not end in a null character.
            painter.drawText(box.adjusted(4, 60, -4, -4), Qt::AlignHCenter | Qt::TextWordWrap,
                             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
        painter.end();
        if (!gallery::savePicture(symbols, out, QStringLiteral("symbols.png"))) {
            return 1;
        }
        ++written;
    }
    for (auto* pages : {&gallery::writePopoverPages, &gallery::writeSettingsPages,
                        &gallery::writeOnboardingPages}) {
        const int count = pages(out);
        // A negative count means the page writer failed and has already given the reason on
        // stderr.
        if (count < 0) {
            return 1;
        }
        written += count;
    }
    QTextStream(stdout) << "vertavo-gallery: wrote " << written << " pictures to "
                        << out.absolutePath() << '\n';
    return 0;
}
