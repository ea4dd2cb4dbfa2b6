/*
 * Merges the application's screen signals and those of the individual screens into one signal
 * without arguments.
 */
#include "notch/screen_change_notifier.h"

#include <QGuiApplication>
#include <QScreen>

namespace vertavo {

ScreenChangeNotifier::ScreenChangeNotifier(QObject* parent) : QObject(parent) {
    // The cast gives null without an application object and also for a plain QCoreApplication,
    // which has no screens.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // A new screen needs its own connections, or later changes to it would go unnoticed.
        watch(screen);
        emit screenParametersChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this,
            &ScreenChangeNotifier::screenParametersChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this,
            &ScreenChangeNotifier::screenParametersChanged);
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
}

// Needs no counterpart on removal, since Qt drops these connections when the QScreen is destroyed.
void ScreenChangeNotifier::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this,
            &ScreenChangeNotifier::screenParametersChanged);
    connect(screen, &QScreen::availableGeometryChanged, this,
            &ScreenChangeNotifier::screenParametersChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this,
            &ScreenChangeNotifier::screenParametersChanged);
}

}  // namespace vertavo
