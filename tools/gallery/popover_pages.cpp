// Pictures of the popover in its main states, on a light and a dark palette, each drawn from a
// real monitor over the test fakes and set on a desktop-like backdrop with its shadow.
#include "app/app_palette.h"
#include "app/menu_bar_view.h"
#include "app_pages.h"
#include "gallery_support.h"
#include "notch/desktop_appearance.h"
#include "notch/image_blur.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace vertavo::gallery {

namespace {

using namespace vertavo::testing;

// The monitor with the popover's set-up steps.
struct Scene : MonitorScene {
    // Stores the local data for the scene. The pages that call it do so before make(), so the
    // monitor starts out with this state. The two times are seconds of upright and slouched
    // sitting today.
    void seed(bool onboarded, bool calibrated, double goodSeconds = 0,
              double slouchSeconds = 0) const {
        LocalData data;
        data.onboardingComplete = onboarded;
        if (calibrated) {
            // The calibration is a day old (86,400 s) by the scene's clock, and its camera id is
            // the one startCamera() reports. Its ratio of 1.0 is the baseline for the readings the
            // pages feed in.
            data.calibration = Calibration(1.0, QStringLiteral("cam-1"), clock.now() - 86'400);
        }
        // With both times at zero no day is stored, so the history stays empty.
        if (goodSeconds + slouchSeconds > 0) {
            DailySummary today(DailySummary::dayKey(clock.now()));
            today.goodSeconds = goodSeconds;
            today.slouchSeconds = slouchSeconds;
            today.nudges = 2;
            data.days.push_back(today);
        }
        MonitorScene::seed(data);
    }

    // Needs make() first, because it uses the monitor. The fake camera reports "cam-1" without an
    // error only after the start has been flushed, and the status carries the generation current
    // at that moment.
    void startCamera() {
        monitor->start();
        flush();
        camera.onStatus(std::nullopt, std::string("cam-1"), camera.generation());
        flush();
    }
};

struct Page {
    const char* name;
    // Must leave the scene with a live monitor, since visitPopoverPages() builds the view on it.
    std::function<void(Scene&)> setUp;
    // Also draw the "More options" menu, open under its button.
    bool withMenu = false;
};

// Draws `widget` at twice its size, with real transparency.
QImage sharp(QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    // Painting stays in logical units while the pixels double: a 300 x 400 widget fills a 600 x
    // 800 image.
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so whatever the widget doesn't paint
    // stays transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The popover with its menu open, the menu's right edge under the button's.
QImage withOpenMenu(MenuBarView& view, const QImage& popover) {
    auto* button = view.findChild<QToolButton*>(QStringLiteral("moreOptions"));
    QMenu* menu = button != nullptr ? button->menu() : nullptr;
    if (menu == nullptr) {
        return popover;
    }
    // popup() returns at once, unlike exec(), so the menu can be drawn and hidden here.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    Scene::flush();
    const QImage drawn = sharp(*menu);
    menu->hide();
    QImage picture = popover.copy();
    picture.setDevicePixelRatio(popover.devicePixelRatio());
    QPainter painter(&picture);
    // The button's bottom right corner in the popover's coordinates, 4 lower for a gap. With that
    // corner at x = 300, a menu 180 wide is drawn from x = 120. Parts beyond the popover's picture
    // are cut off.
    const QPoint corner = button->mapTo(&view, QPoint(button->width(), button->height() + 4));
    painter.drawImage(QPointF(corner.x() - menu->width(), corner.y()), drawn);
    painter.end();
    return picture;
}

// The popover as it floats over a desktop: a gradient backdrop and a soft shadow.
QImage onDesktop(const QImage& popover, bool dark) {
    constexpr int margin = 28;
    const double ratio = popover.devicePixelRatio();
    // Back from pixels to logical units: 600 x 800 at ratio 2 is 300 x 400. With the margins that
    // makes 356 x 456, so the picture has 712 x 912 pixels.
    const QSize logical = (QSizeF(popover.size()) / ratio).toSize();
    QImage picture(QSize(logical.width() + 2 * margin, logical.height() + 2 * margin) * ratio,
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(picture.size()) / ratio);
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    if (dark) {
        gradient.setColorAt(0, QColor(36, 44, 70));
        gradient.setColorAt(1, QColor(78, 48, 82));
    } else {
        gradient.setColorAt(0, QColor(176, 204, 236));
        gradient.setColorAt(1, QColor(236, 214, 190));
    }
    painter.fillRect(area, gradient);
    // The shadow spreads beyond the popover, so it is cast from a copy with room around it.
    QImage padded(picture.size(), QImage::Format_ARGB32_Premultiplied);
    padded.setDevicePixelRatio(ratio);
    padded.fill(Qt::transparent);
    {
        // The inner block ends this painter before the shadow is made from the image.
        QPainter copy(&padded);
        copy.drawImage(QPointF(margin, margin), popover);
    }
    painter.setOpacity(dark ? 0.6 : 0.28);
    // The blur size is given in pixels, so it grows with the ratio: 32 at ratio 2. The copy is as
    // large as the picture, so the shadow lines up with the popover, 6 lower.
    shadowOf(padded, 16 * ratio).draw(painter, QPointF(0, 6));
    // Without this reset the popover itself would be drawn as faint as its shadow.
    painter.setOpacity(1);
    painter.drawImage(QPointF(margin, margin), popover);
    painter.end();
    return picture;
}

}  // namespace

// Shows nine pages in light, then the same nine in dark, and stops with false at the first
// failure. The view handed to `visit` lives only for that call.
bool visitPopoverPages(const PageVisitor& visit) {
    const std::vector<Page> pages = {
        {"first-launch", [](Scene& s) { s.make(); }},
        {"monitoring",
         [](Scene& s) {
             s.seed(true, true, 37 * 60, 8 * 60);
             s.make();
             s.startCamera();
             s.samples(4, 1.0);
         }},
        {"slouching",
         [](Scene& s) {
             s.seed(true, true, 37 * 60, 8 * 60);
             s.make();
             s.startCamera();
             s.samples(2, 1.0);
             // A drop from the calibrated 1.0 to 0.6, after two upright readings.
             s.samples(8, 0.6);
         }},
        {"calibrating",
         [](Scene& s) {
             s.seed(true, false);
             s.make();
             s.startCamera();
             s.monitor->beginCalibration();
             s.flush();
             s.samples(8, 1.0);
         }},
        {"paused",
         [](Scene& s) {
             s.seed(true, true, 12 * 60, 3 * 60);
             s.make();
             s.startCamera();
             s.monitor->toggleManualPause();
             s.flush();
         }},
        {"waiting-for-permission",
         [](Scene& s) {
             s.seed(true, false);
             // Set before the monitor is made and started, so it meets this answer from the
             // outset. No camera status follows, hence start() rather than startCamera().
             s.access.status = CameraAuthorization::notDetermined;
             s.make();
             s.monitor->start();
             s.flush();
         }},
        {"menu",
         [](Scene& s) {
             s.seed(true, true, 37 * 60, 8 * 60);
             s.make();
             s.startCamera();
             s.samples(4, 1.0);
         },
         true},
        {"camera-denied",
         [](Scene& s) {
             s.seed(true, false);
             s.access.status = CameraAuthorization::denied;
             s.make();
             s.monitor->start();
             s.flush();
         }},
        {"camera-error",
         [](Scene& s) {
             s.seed(true, true);
             s.make();
             s.startCamera();
             // The camera has been running, and now reports an error and no camera id.
             s.camera.onStatus(std::string("No camera found. Connect a camera and try again."),
                               std::nullopt, s.camera.generation());
             s.flush();
         }},
    };

    for (const bool dark : {false, true}) {
        for (const Page& page : pages) {
            // A new scene for each page and palette, so no state carries over from one picture to
            // the next.
            Scene scene;
            if (!scene.dir.isValid()) {
                std::fprintf(stderr, "vertavo-gallery: cannot make a temporary folder\n");
                return false;
            }
            page.setUp(scene);
            {
                // The desktop's scheme reaches the windows as the program's own does.
                const FixedDesktopAppearance desktop(dark ? ColorScheme::dark : ColorScheme::light);
                const PaletteFollower palette(desktop);
                MenuBarView view(*scene.monitor, MenuBarActions{});
                view.show();
                Scene::flush();
                // Sized after the first flush, once pending updates have reached the view, and
                // flushed again to settle the new layout.
                view.adjustSize();
                Scene::flush();
                const QString name = QStringLiteral("popover-%1%2")
                                         .arg(QString::fromLatin1(page.name),
                                              dark ? QStringLiteral("-dark") : QString());
                if (!visit(WindowPage{name, view, dark, page.withMenu})) {
                    return false;
                }
            }
            // The view refers to the monitor, so the block above destroys the view first.
            scene.monitor.reset();
            Scene::flush();
        }
    }
    return true;
}

// Returns the number of pictures saved, or -1 on a failure. Pictures saved before the failure stay
// in the folder.
int writePopoverPages(const QDir& out) {
    int written = 0;
    const bool ok = visitPopoverPages([&](const WindowPage& page) {
        // The cast holds because visitPopoverPages() passes only MenuBarView windows.
        auto& view = static_cast<MenuBarView&>(page.view);
        QImage image = sharp(view);
        if (page.withMenu) {
            image = withOpenMenu(view, image);
        }
        // As the other windows' pictures: the light one plain, the dark one marked.
        if (!savePicture(onDesktop(image, page.dark), out, page.name + QStringLiteral(".png"))) {
            return false;
        }
        ++written;
        return true;
    });
    return ok ? written : -1;
}

}  // namespace vertavo::gallery
