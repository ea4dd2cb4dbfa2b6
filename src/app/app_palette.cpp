#include "app/app_palette.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

#include "app/app_theme.h"

namespace vertavo {
namespace {

// Our colours for a scheme the platform theme does not draw. Disabled text keeps 3:1 on its
// window, the least a greyed-out control needs to be found.
QPalette ownPalette(ColorScheme scheme) {
    QPalette p;
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = dark ? QColor(40, 42, 46) : QColor(239, 239, 241);
    const QColor base = dark ? QColor(30, 31, 34) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(234, 234, 237) : QColor(28, 28, 30);
    const QColor button = dark ? QColor(58, 60, 65) : QColor(250, 250, 251);
    const QColor disabled = dark ? QColor(128, 128, 134) : QColor(132, 132, 138);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase,
                   dark ? QColor(48, 50, 55) : QColor(246, 246, 248));
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, dark ? QColor(84, 86, 92) : QColor(255, 255, 255));
        p.setColor(group, QPalette::Midlight, dark ? QColor(68, 70, 76) : QColor(226, 226, 230));
        p.setColor(group, QPalette::Mid, dark ? QColor(60, 62, 68) : QColor(196, 196, 202));
        p.setColor(group, QPalette::Dark, dark ? QColor(24, 25, 27) : QColor(160, 160, 166));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(group, QPalette::Link, dark ? QColor(138, 166, 255) : QColor(40, 76, 196));
        const QColor ink = group == QPalette::Disabled ? disabled : text;
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, dark ? QColor(255, 255, 255) : QColor(0, 0, 0));
        p.setColor(group, QPalette::PlaceholderText, disabled);
    }
    return p;
}

int depth(const QWidget* widget) {
    int levels = 0;
    for (; widget->parentWidget() != nullptr; widget = widget->parentWidget()) {
        ++levels;
    }
    return levels;
}

void setApplicationPalette(const QPalette& palette) {
    QApplication::setPalette(palette);
    // Qt hands a new palette down past no widget that a style sheet touches: such widgets keep
    // the colours they were polished with and hear of no change. They are brought up to date
    // here, parents first: one with a style sheet of its own is polished again; another gets
    // its own roles over its parent's new palette. Both then recolour themselves as usual.
    QWidgetList widgets = QApplication::allWidgets();
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const QWidget* a, const QWidget* b) { return depth(a) < depth(b); });
    for (QWidget* widget : widgets) {
        if (!widget->styleSheet().isEmpty()) {
            widget->setStyleSheet(widget->styleSheet());
        } else if (widget->testAttribute(Qt::WA_StyleSheet) && !widget->isWindow() &&
                   widget->parentWidget() != nullptr) {
            widget->setPalette(widget->palette().resolve(widget->parentWidget()->palette()));
        }
    }
}

}  // namespace

ColorScheme paletteScheme(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark
                                                              : ColorScheme::light;
}

QPalette schemePalette(ColorScheme scheme, const QPalette& platform) {
    QPalette p = paletteScheme(platform) == scheme ? platform : ownPalette(scheme);
    // Selections (a picker's highlighted row, a switch that is on) in our accent, not the
    // toolkit's blue; white on it reads at 5:1.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, AppTheme::accent());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return p;
}

PaletteFollower::PaletteFollower(const DesktopAppearance& desktop, QObject* parent)
    : QObject(parent), desktop_(desktop), platform_(QApplication::palette()) {
    connect(&desktop_, &DesktopAppearance::changed, this, &PaletteFollower::apply);
    apply();
}

PaletteFollower::~PaletteFollower() {
    setApplicationPalette(platform_);
}

void PaletteFollower::apply() {
    const QPalette next = schemePalette(desktop_.colorScheme(), platform_);
    if (next == QApplication::palette()) {
        return;
    }
    setApplicationPalette(next);
}

}  // namespace vertavo
