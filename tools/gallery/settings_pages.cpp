// Pictures of the settings window: each tab, the History tab with and without data, the form
// while calibrating, on a light and a dark palette.
#include <QDateTime>
#include <QPalette>
#include <QTabBar>
#include <QTimeZone>

#include "app/settings_view.h"
#include "app_pages.h"
#include "gallery_support.h"

namespace vertavo::gallery {
namespace {

// 5 March 2025 at noon, local time.
WallTime galleryNoon() {
    return static_cast<double>(
        QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::systemTimeZone()).toSecsSinceEpoch());
}

// A monitor on the test fakes at the gallery's noon, started from `seed`.
struct World : MonitorScene {
    explicit World(const LocalData& seed) : MonitorScene(galleryNoon()) {
        MonitorScene::seed(seed);
        make();
    }
};

LocalData calibrated() {
    LocalData data;
    data.onboardingComplete = true;
    data.calibration = Calibration(1.0, QStringLiteral("cam-1"), 700'000'000.0);
    return data;
}

// A believable week: more upright time than slouching, a day off, a few reminders.
LocalData populated() {
    LocalData data = calibrated();
    const struct {
        const char* id;
        double good;
        double slouch;
        int nudges;
    } week[] = {{"2025-02-27", 3100, 820, 4},  {"2025-02-28", 4200, 610, 2},
                {"2025-03-01", 1500, 950, 6},  {"2025-03-03", 5200, 400, 1},
                {"2025-03-04", 3900, 1300, 5}, {"2025-03-05", 2050, 380, 1}};
    for (const auto& day : week) {
        DailySummary summary(QString::fromLatin1(day.id));
        summary.goodSeconds = day.good;
        summary.slouchSeconds = day.slouch;
        summary.nudges = day.nudges;
        data.days.push_back(summary);
    }
    return data;
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(40, 42, 46);
    const QColor base(30, 31, 34);
    const QColor text(232, 232, 235);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(46, 48, 52));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(56, 58, 63));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(80, 82, 88));
    p.setColor(QPalette::Midlight, QColor(66, 68, 74));
    p.setColor(QPalette::Mid, QColor(48, 50, 54));
    p.setColor(QPalette::Dark, QColor(22, 23, 25));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 156));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 126));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 126));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 126));
    return p;
}

bool write(QWidget& view, const QDir& out, const QString& name, int& written) {
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    World::flush();
    if (!savePicture(view.grab(), out, name)) {
        return false;
    }
    ++written;
    return true;
}

// One picture of `tab` (0 Settings, 1 History, 2 Privacy) of a fresh view over `world`.
bool writeTab(World& world, int tab, const QDir& out, const QString& name, int& written,
              bool dark = false, QSize size = QSize(620, 630)) {
    SettingsView view(*world.monitor);
    view.setClock(world.clock);
    if (dark) {
        view.setPalette(darkPalette());
        view.setAutoFillBackground(true);
    }
    view.resize(size);
    // The window opens on its first tab whenever it is shown: pick the tab after that.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.findChild<QTabBar*>(QStringLiteral("settingsTabs"))->setCurrentIndex(tab);
    return write(view, out, name, written);
}

}  // namespace

int writeSettingsPages(const QDir& out) {
    int written = 0;
    {
        World world(populated());
        const bool ok =
            writeTab(world, 0, out, QStringLiteral("settings-settings.png"), written) &&
            writeTab(world, 1, out, QStringLiteral("settings-history.png"), written) &&
            writeTab(world, 2, out, QStringLiteral("settings-privacy.png"), written) &&
            writeTab(world, 0, out, QStringLiteral("settings-settings-dark.png"), written, true) &&
            writeTab(world, 1, out, QStringLiteral("settings-history-dark.png"), written, true) &&
            writeTab(world, 2, out, QStringLiteral("settings-privacy-dark.png"), written, true);
        if (!ok) {
            return -1;
        }
    }
    {
        World world(calibrated());
        if (!writeTab(world, 1, out, QStringLiteral("settings-history-empty.png"), written)) {
            return -1;
        }
    }
    {
        // The whole form, with reminders off, desktop notifications on, a login error and a
        // calibration under way.
        LocalData data = populated();
        data.settings.notificationsEnabled = false;
        data.settings.systemNotificationsEnabled = true;
        World world(data);
        world.notifier.status = NotificationAuthorizationStatus::notDetermined;
        world.login.failure = "The autostart folder is not writable.";
        world.monitor->refreshNotificationStatus();
        world.monitor->setLoginEnabled(true);
        world.monitor->start();
        world.camera.onStatus(std::nullopt, std::string("cam-1"), world.camera.generation());
        World::flush();
        world.monitor->beginCalibration();
        world.samples(8, 1.0, "Sit upright.");
        if (!writeTab(world, 0, out, QStringLiteral("settings-form-full.png"), written, false,
                      QSize(620, 1180)) ||
            !writeTab(world, 0, out, QStringLiteral("settings-form-full-dark.png"), written, true,
                      QSize(620, 1180))) {
            return -1;
        }
    }
    return written;
}

}  // namespace vertavo::gallery
