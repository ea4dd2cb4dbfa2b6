// The welcome window in each of its steps, over a real monitor on the test fakes, with a
// composed camera frame in the live preview.
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "app/app_palette.h"
#include "app/camera_preview.h"
#include "app/onboarding_view.h"
#include "app_pages.h"
#include "camera/frame_analysis.h"
#include "gallery_support.h"
#include "notch/desktop_appearance.h"
#ifdef VERTAVO_GALLERY_FACES
#include "support/face_sequence.h"
#endif

namespace vertavo::gallery {

namespace {

using namespace vertavo::testing;

constexpr int kWindowWidth = 520;

// A camera-like still: an upright face composed from the test photos, or, without them, a
// drawn head and shoulders on a room-like backdrop.
QImage previewFrame() {
#ifdef VERTAVO_GALLERY_FACES
    try {
        FaceSequenceComposer composer("grace_hopper.jpg");
        const cv::Mat bgr = composer.composeExact(Pose::upright);
        cv::Mat rgb;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        QImage face(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                    QImage::Format_RGB888);
        // The composer's flat backdrop becomes a softly lit wall, as a room would show.
        QImage room = face.convertToFormat(QImage::Format_RGB32);
        const QRgb flat = qRgb(112, 104, 96);  // its backdrop, in red-green-blue order
        for (int y = 0; y < room.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(room.scanLine(y));
            for (int x = 0; x < room.width(); ++x) {
                if ((line[x] & 0xFFFFFF) == (flat & 0xFFFFFF)) {
                    const double light = 1.0 - 0.35 * std::hypot(x - 320.0, y - 120.0) / 400.0;
                    line[x] = qRgb(static_cast<int>(214 * light), static_cast<int>(200 * light),
                                   static_cast<int>(182 * light));
                }
            }
        }
        return room;
    } catch (const std::exception&) {
        // No photos: draw one instead.
    }
#endif
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wall(0, 0, 0, 480);
    wall.setColorAt(0, QColor(196, 186, 170));
    wall.setColorAt(1, QColor(150, 140, 128));
    painter.fillRect(image.rect(), wall);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 86, 120));
    // Head and shoulders inside the band a wide preview shows.
    QPainterPath shoulders;
    shoulders.moveTo(140, 480);
    shoulders.cubicTo(150, 340, 230, 305, 320, 305);
    shoulders.cubicTo(410, 305, 490, 340, 500, 480);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    painter.setBrush(QColor(222, 184, 156));
    painter.drawRect(QRectF(298, 260, 44, 50));
    painter.drawEllipse(QRectF(265, 130, 110, 145));
    painter.setBrush(QColor(70, 50, 40));
    painter.drawChord(QRectF(260, 122, 120, 90), 0, 180 * 16);
    return image;
}

// The monitor, built at once, with the welcome window's set-up step.
struct Scene : MonitorScene {
    Scene() { make(); }

    void started() {
        monitor->start();
        camera.onStatus(std::nullopt, "cam-1", camera.generation());
        flush();
    }
};

struct Page {
    const char* name;
    std::function<void(Scene&)> arrange;
};

}  // namespace

bool visitOnboardingPages(const PageVisitor& visit) {
    const QImage frame = previewFrame();
    const std::vector<Page> pages = {
        {"enable-camera", [](Scene&) {}},
        {"waiting-for-permission",
         [](Scene& s) {
             s.access.status = CameraAuthorization::notDetermined;
             s.monitor->start();
         }},
        {"starting-camera", [](Scene& s) { s.monitor->start(); }},
        {"calibrate",
         [](Scene& s) {
             s.started();
             s.samples(1, 1.0);
         }},
        {"calibrating",
         [](Scene& s) {
             s.started();
             s.monitor->beginCalibration();
             s.samples(11, 1.0);
         }},
        {"done",
         [](Scene& s) {
             s.started();
             s.monitor->beginCalibration();
             s.samples(20, 1.0);
         }},
        {"camera-denied",
         [](Scene& s) {
             s.access.status = CameraAuthorization::denied;
             s.monitor->start();
         }},
        {"camera-error",
         [](Scene& s) {
             s.monitor->start();
             s.camera.onStatus("No camera found. Connect a camera and try again.", std::nullopt,
                               s.camera.generation());
             Scene::flush();
         }},
        {"paused",
         [](Scene& s) {
             s.started();
             s.events.post(SystemEvent::willSleep);
             Scene::flush();
         }},
    };
    // Each step as in a window that follows its content (never smaller than the window's own
    // size), on a light and a dark desktop.
    for (const Page& page : pages) {
        for (const bool dark : {false, true}) {
            // The desktop's scheme reaches the window as the program's own does; still
            // spinners make stable pictures.
            const FixedDesktopAppearance desktop(dark ? ColorScheme::dark : ColorScheme::light,
                                                 true);
            const PaletteFollower palette(desktop);
            Scene scene;
            page.arrange(scene);
            OnboardingView view(*scene.monitor, nullptr, [] {});
            view.setDesktopAppearance(&desktop);
            view.cameraPreview()->setFrame(frame);
            // The welcome window's size on a screen tall enough: its tallest step.
            view.resize(kWindowWidth, view.tallestHeight());
            view.show();
            Scene::flush();
            const QString name =
                QStringLiteral("onboarding-%1%2")
                    .arg(QString::fromUtf8(page.name), dark ? QStringLiteral("-dark") : QString());
            if (!visit(WindowPage{name, view, dark})) {
                return false;
            }
        }
    }
    return true;
}

int writeOnboardingPages(const QDir& out) {
    int written = 0;
    const bool ok = visitOnboardingPages([&](const WindowPage& page) {
        if (!savePicture(page.view.grab(), out, page.name + QStringLiteral(".png"))) {
            return false;
        }
        if (!page.dark) {
            QTextStream(stdout) << page.name << ": window " << page.view.width() << " x "
                                << page.view.height() << ", this step's content "
                                << page.view.sizeHint().height() << " high\n";
        }
        ++written;
        return true;
    });
    return ok ? written : -1;
}

}  // namespace vertavo::gallery
