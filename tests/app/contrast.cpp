/*
 * Measures how strongly texts, icons and controls of a window stand out from what lies behind
 * them, by drawing the real widgets and comparing pixels. measureWindow walks the child widgets
 * and picks one of two ways: where the text can be taken away for a moment, the widget is drawn
 * twice and markContrast compares the images; elsewhere contrastOnGround takes the most frequent
 * colour as the ground. Each sample pairs the measured ratio with the ratio to reach: 3 for
 * symbols and large text, 4.5 for other text.
 */
#include "app/contrast.h"

#include "app/menu_bar_widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vertavo::testing {
namespace {

// Widget rectangles are in logical pixels and the drawn images hold twice as many each way, so a
// rectangle must be multiplied by this before it indexes an image.
constexpr double scale = 2;

// Turns an sRGB channel into linear light. Values up to 10 take the straight part (10 / 255 =
// 0.039); 128 gives 0.502 and, through the power, about 0.216.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
           0.0722 * channel(color.blue());
}

// `area` of `window` (in its coordinates) drawn at twice its size over the window colour.
QImage draw(QWidget& window, const QRect& area) {
    QImage image(area.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(window.palette().color(QPalette::Window));
    window.render(&image, QPoint(), QRegion(area),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_RGB32);
}

QRect whole(const QImage& image) {
    return image.rect();
}

// QFontInfo reports the font really in use, so a size set in points arrives here in pixels too. 20
// px counts as large only in bold.
bool isLarge(const QWidget& widget) {
    const QFontInfo font(widget.font());
    return font.pixelSize() >= 24 || (font.pixelSize() >= 19 && font.weight() >= QFont::Bold);
}

QString nameOf(const QWidget& widget, const QString& text) {
    const QString name = widget.objectName().isEmpty()
                             ? QString::fromLatin1(widget.metaObject()->className())
                             : widget.objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 “%2”").arg(name, text.left(40));
}

// The text of `widget` measured by drawing it with and without its text.
ContrastSample withoutText(QWidget& window, QWidget& widget, const QRect& area, const QString& text,
                           const std::function<void(bool)>& showText) {
    const QImage with = draw(window, area);
    // The text is gone only between the two drawings and is put back before returning, since later
    // widgets are measured in the same window.
    showText(false);
    const QImage without = draw(window, area);
    showText(true);
    return {nameOf(widget, text), markContrast(with, without, whole(with)),
            isLarge(widget) ? 3.0 : 4.5};
}

}  // namespace

// Symmetric in its arguments: equal colours give 1, black and white give 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each changed pixel is compared with what lies under it, so the ground need not be one even
// colour. Smoothed glyph edges are blends with weaker contrast; the maximum picks the pixel where
// the mark stands out most. The result is 1 when nothing differs.
double markContrast(const QImage& with, const QImage& without, const QRect& area) {
    double best = 1;
    const QRect inside = area & with.rect() & without.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if ((a & 0xFFFFFF) != (b & 0xFFFFFF)) {
                best = std::max(best, contrastRatio(QColor(a), QColor(b)));
            }
        }
    }
    return best;
}

// Works from a single image, so the ground must fill more pixels than any other colour in the
// area: with 90 white and 10 black pixels the ground is white and the result 21. An empty area
// gives 1.
double contrastOnGround(const QImage& image, const QRect& area) {
    const QRect inside = area & image.rect();
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xFF000000];
        }
    }
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(ground)));
    }
    return best;
}

// The window must be shown first: visibleRegion is empty otherwise, and the children that have a
// size would be skipped below.
std::vector<ContrastSample> measureWindow(QWidget& window) {
    std::vector<ContrastSample> samples;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !widget->isEnabled() || widget->isWindow()) {
            continue;
        }
        // Only what is wholly in view: a text cut by a scrolled edge is read once scrolled to.
        const QRect visible = widget->visibleRegion().boundingRect();
        if (visible != widget->rect()) {
            continue;
        }
        const QRect area(widget->mapTo(&window, visible.topLeft()), visible.size());
        if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
            // A scroll bar's handle is a control: 3:1 on what it slides over.
            if (bar->maximum() > bar->minimum()) {
                samples.push_back(
                    {nameOf(*bar, QStringLiteral("scroll handle")),
                     contrastOnGround(draw(window, area), QRect(QPoint(), area.size() * scale)),
                     3.0});
            }
        } else if (dynamic_cast<popover::StatusTile*>(widget) != nullptr) {
            samples.push_back(
                {nameOf(*widget, QStringLiteral("status symbol")),
                 contrastOnGround(draw(window, area), QRect(QPoint(), area.size() * scale)), 3.0});
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (!label->pixmap().isNull()) {
                samples.push_back(
                    {nameOf(*label, QStringLiteral("icon")),
                     contrastOnGround(draw(window, area), QRect(QPoint(), area.size() * scale)),
                     3.0});
            } else if (!label->text().trimmed().isEmpty()) {
                const QString text = label->text();
                samples.push_back(withoutText(window, *label, area, text, [&](bool shown) {
                    label->setText(shown ? text : QString());
                }));
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            // Each tab's text, right of its icon, on the tab's own ground (its pill or none).
            const QImage image = draw(window, area);
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect tab = tabs->tabRect(i).translated(-visible.topLeft());
                const int textLeft = tab.left() + tabs->iconSize().width() + 18;
                const QRect text(QPoint(textLeft, tab.top()), tab.bottomRight());
                // The tab rectangle is relative to the bar, as the image is, so only the scale is
                // left to apply: a text area starting at x = 40 is read from image column 80.
                const QRect pixels(text.topLeft() * scale, text.size() * scale);
                samples.push_back({nameOf(*tabs, tabs->tabText(i)), contrastOnGround(image, pixels),
                                   isLarge(*tabs) ? 3.0 : 4.5});
            }
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            const int index = box->currentIndex();
            samples.push_back(withoutText(window, *box, area, box->currentText(), [&](bool shown) {
                // Signals are blocked while the index goes to -1 and back, so that code listening
                // to the box for a new choice is not run by the measurement.
                const QSignalBlocker blocker(box);
                box->setCurrentIndex(shown ? index : -1);
            }));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QString text = button->text();
            if (!text.trimmed().isEmpty()) {
                samples.push_back(withoutText(window, *button, area, text, [&](bool shown) {
                    button->setText(shown ? text : QString());
                }));
            } else if (!button->icon().isNull()) {
                samples.push_back(
                    {nameOf(*button, QStringLiteral("icon")),
                     contrastOnGround(draw(window, area), QRect(QPoint(), area.size() * scale)),
                     3.0});
            }
        }
    }
    return samples;
}

}  // namespace vertavo::testing
