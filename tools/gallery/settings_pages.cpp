// Pictures of the settings window: each tab, the History tab with and without data, the form
// while calibrating, on a light and a dark palette.
#include <QDateTime>
#include <QDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTimeZone>
#include <cstdio>

#include "app/app_palette.h"
#include "app/settings_view.h"
#include "app_pages.h"
#include "gallery_support.h"
#include "notch/desktop_appearance.h"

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

// Shows the clear-history question over the History tab of a fresh view to `visit`.
bool showClearQuestion(World& world, const QString& name, const PageVisitor& visit, bool dark) {
    const FixedDesktopAppearance desktop(dark ? ColorScheme::dark : ColorScheme::light);
    const PaletteFollower palette(desktop);
    SettingsView view(*world.monitor);
    view.setClock(world.clock);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.findChild<QTabBar*>(QStringLiteral("settingsTabs"))->setCurrentIndex(1);
    World::flush();
    auto* clear = view.findChild<QPushButton*>(QStringLiteral("clearHistory"));
    if (clear == nullptr) {
        std::fprintf(stderr, "vertavo-gallery: the History tab has no clear button\n");
        return false;
    }
    clear->click();
    World::flush();
    auto* question = view.findChild<QDialog*>(QStringLiteral("clearHistoryConfirmation"));
    if (question == nullptr) {
        std::fprintf(stderr, "vertavo-gallery: the clear button asked nothing\n");
        return false;
    }
    const bool ok = visit(WindowPage{name, *question, dark});
    question->reject();
    World::flush();
    return ok;
}

// Shows `tab` (0 Settings, 1 History, 2 Privacy) of a fresh view over `world` to `visit`.
bool showTab(World& world, int tab, const QString& name, const PageVisitor& visit,
             bool dark = false, QSize size = QSize(620, 630)) {
    // The desktop's scheme reaches the window as the program's own does.
    const FixedDesktopAppearance desktop(dark ? ColorScheme::dark : ColorScheme::light);
    const PaletteFollower palette(desktop);
    SettingsView view(*world.monitor);
    view.setClock(world.clock);
    view.resize(size);
    // The window opens on its first tab whenever it is shown: pick the tab after that.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.findChild<QTabBar*>(QStringLiteral("settingsTabs"))->setCurrentIndex(tab);
    World::flush();
    return visit(WindowPage{name, view, dark});
}

}  // namespace

bool visitSettingsPages(const PageVisitor& visit) {
    {
        World world(populated());
        for (const bool dark : {false, true}) {
            const QString suffix = dark ? QStringLiteral("-dark") : QString();
            if (!showTab(world, 0, QStringLiteral("settings-settings") + suffix, visit, dark) ||
                !showTab(world, 1, QStringLiteral("settings-history") + suffix, visit, dark) ||
                !showTab(world, 2, QStringLiteral("settings-privacy") + suffix, visit, dark) ||
                !showClearQuestion(world, QStringLiteral("settings-clear-history") + suffix, visit,
                                   dark)) {
                return false;
            }
        }
    }
    {
        World world(calibrated());
        for (const bool dark : {false, true}) {
            if (!showTab(world, 1,
                         QStringLiteral("settings-history-empty") +
                             (dark ? QStringLiteral("-dark") : QString()),
                         visit, dark)) {
                return false;
            }
        }
    }
    {
        // Right after a clear: half a second of reading on a 0 to 10 minutes axis.
        LocalData data = calibrated();
        DailySummary today(QStringLiteral("2025-03-05"));
        today.goodSeconds = 0.5;
        data.days.push_back(today);
        World world(data);
        for (const bool dark : {false, true}) {
            if (!showTab(world, 1,
                         QStringLiteral("settings-history-after-clear") +
                             (dark ? QStringLiteral("-dark") : QString()),
                         visit, dark)) {
                return false;
            }
        }
    }
    {
        // A desktop without notification settings: the line beside the button.
        LocalData data = populated();
        data.settings.systemNotificationsEnabled = true;
        World world(data);
        world.notifier.status = NotificationAuthorizationStatus::authorized;
        world.panes.hasPanes = false;
        world.monitor->refreshNotificationStatus();
        World::flush();
        for (const bool dark : {false, true}) {
            const FixedDesktopAppearance desktop(dark ? ColorScheme::dark : ColorScheme::light);
            const PaletteFollower palette(desktop);
            SettingsView view(*world.monitor);
            view.resize(620, 1000);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.show();
            World::flush();
            auto* button = view.findChild<QPushButton*>(QStringLiteral("notificationButton"));
            if (button == nullptr) {
                std::fprintf(stderr, "vertavo-gallery: the form has no notification button\n");
                return false;
            }
            button->click();
            World::flush();
            if (!visit(WindowPage{QStringLiteral("settings-no-notification-settings") +
                                      (dark ? QStringLiteral("-dark") : QString()),
                                  view, dark})) {
                return false;
            }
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
        for (const bool dark : {false, true}) {
            if (!showTab(world, 0,
                         QStringLiteral("settings-form-full") +
                             (dark ? QStringLiteral("-dark") : QString()),
                         visit, dark, QSize(620, 1180))) {
                return false;
            }
        }
    }
    return true;
}

int writeSettingsPages(const QDir& out) {
    int written = 0;
    const bool ok = visitSettingsPages([&](const WindowPage& page) {
        if (!savePicture(page.view.grab(), out, page.name + QStringLiteral(".png"))) {
            return false;
        }
        ++written;
        return true;
    });
    return ok ? written : -1;
}

}  // namespace vertavo::gallery
