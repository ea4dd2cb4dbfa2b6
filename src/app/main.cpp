// The vertavo program: the one place where the real adapters are made and joined. It is the module
// the vertavo executable loads (platform/linux/program_launcher.h).
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFileInfo>
#include <QIcon>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include <opencv2/core/utils/logger.hpp>

#include "app/app_delegate.h"
#include "app/app_icon.h"
#include "app/app_palette.h"
#include "app/command_line.h"
#include "app/instance_client.h"
#include "app/island_clear_notifier.h"
#include "app/qt_tray_icon.h"
#include "camera/camera_pipeline.h"
#include "camera/face_detector_factory.h"
#include "camera/file_camera_module.h"
#include "core/app_identity.h"
#include "core/clock.h"
#include "monitor/posture_monitor.h"
#include "notch/accessibility_announcer.h"
#include "notch/desktop_reduce_motion.h"
#include "notch/island_layout.h"
#include "notch/island_panel.h"
#include "notch/island_panel_surface.h"
#include "notch/no_island_surface.h"
#include "notch/notch_alert_controller.h"
#include "notch/qt_scheduler.h"
#include "notch/screen_change_notifier.h"
#include "platform/linux/bus_instance_channel.h"
#include "platform/linux/canberra_sound_player.h"
#include "platform/linux/desktop_idle_time_source.h"
#include "platform/linux/desktop_notifier.h"
#include "platform/linux/desktop_settings_panes.h"
#include "platform/linux/desktop_tray_watch.h"
#include "platform/linux/file_camera_loader.h"
#include "platform/linux/haar_detector_loader.h"
#include "platform/linux/installed_paths.h"
#include "platform/linux/island_platform.h"
#include "platform/linux/local_instance_loader.h"
#include "platform/linux/logind_system_events.h"
#include "platform/linux/portal_desktop_appearance.h"
#include "platform/linux/status_notifier_item.h"
#include "platform/linux/unix_signal_watcher.h"
#include "platform/linux/v4l2_camera_access.h"
#include "platform/linux/v4l2_capture_session.h"
#include "platform/linux/v4l2_device_provider.h"
#include "platform/linux/x11_desktop_compositing.h"
#include "platform/linux/x11_selection.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "store/data_file_lock.h"
#include "store/local_store.h"

namespace vertavo {
namespace {

// The camera through the capture session and its provider and access check.
struct CameraSource {
    std::shared_ptr<CaptureDeviceProvider> devices;
    std::shared_ptr<CaptureSession> session;
    std::shared_ptr<CameraAccess> access;
};

// VERTAVO_CAMERA: a video file or an image folder in place of the camera, from the file camera
// module. Nothing when unset; an error text when it cannot be used.
std::optional<CameraSource> fileCamera(const std::shared_ptr<const Clock>& clock, QString& error) {
    const QString path = qEnvironmentVariable("VERTAVO_CAMERA");
    if (path.isEmpty()) {
        return std::nullopt;
    }
    FileCameraRequest request;
    request.source = path.toStdString();
    request.realClock = clock;
    const QString fpsText = qEnvironmentVariable("VERTAVO_CAMERA_FPS");
    if (!fpsText.isEmpty()) {
        bool ok = false;
        const double fps = fpsText.toDouble(&ok);
        if (!ok || !(fps > 0) || fps > 1000) {
            error = QStringLiteral(
                        "VERTAVO_CAMERA_FPS must be a number of frames per second "
                        "above 0, not “%1”.")
                        .arg(fpsText);
            return std::nullopt;
        }
        request.fps = fps;
    } else if (QFileInfo(path).isDir()) {
        request.fps = 15.0;
    }
    std::string message;
    FileCamera camera;
    const OpenFileCamera open = loadFileCameraModule(message);
    if (open == nullptr || !open(request, camera, message)) {
        error = QStringLiteral("VERTAVO_CAMERA: ") + QString::fromStdString(message);
        return std::nullopt;
    }
    return CameraSource{camera.devices, camera.session, camera.access};
}

CameraSource v4l2Camera() {
    auto provider = std::make_shared<V4l2DeviceProvider>();
    return CameraSource{provider,
                        std::make_shared<V4l2CaptureSession>(V4l2Io::system(), provider->sharing()),
                        std::make_shared<V4l2CameraAccess>(provider)};
}

// Qt registers the bus's own types lazily; its bus thread may meet one first in an incoming
// message and then reports "an invalid type" on stderr. Registering them up front avoids that.
void registerBusTypes() {
    qMetaTypeId<QDBusVariant>();
    qMetaTypeId<QDBusObjectPath>();
    qMetaTypeId<QDBusSignature>();
    qMetaTypeId<QDBusUnixFileDescriptor>();
}

int launch(int argc, char** argv) {
    // OpenCV's own log lines (a file that is no video, a codec's complaint) are not for users;
    // a failure reaches them as our one-line message.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // Past a file size limit a write fails (and the save says so) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    chooseIslandPlatform();
    QApplication app(argc, argv);
    // Also the tray item's title, which hosts show and read out. An empty display name keeps Qt
    // from appending the name to window titles ("Vertavo Settings — Vertavo").
    QApplication::setApplicationName(QStringLiteral("Vertavo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral(""));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setWindowIcon(applicationIcon());

    registerBusTypes();
    // One instance per user: a later start hands a reopen to the running one and leaves.
    AppDelegate* delegate = nullptr;
    const InstanceChannel::Handler handler = [&delegate](InstanceCommand command) {
        return delegate != nullptr ? delegate->handle(command) : QString();
    };
    BusInstanceChannel bus(QDBusConnection::sessionBus());
    OnDemandLocalChannel local;
    for (InstanceChannel* channel :
         {static_cast<InstanceChannel*>(&bus), static_cast<InstanceChannel*>(&local)}) {
        const InstanceChannel::Claim claim = channel->claim(handler);
        if (claim == InstanceChannel::Claim::primary) {
            break;
        }
        if (claim == InstanceChannel::Claim::another) {
            if (channel->send(InstanceCommand::reopen)) {
                return kExitOk;
            }
            std::fprintf(stderr, "vertavo: Vertavo is already running but does not answer.\n");
            return kExitNotRunning;
        }
    }
    if (!local.loadError().empty()) {
        std::fprintf(stderr, "vertavo: %s\n", local.loadError().c_str());
    }
    // Two processes never share the data file, even where neither channel works (no bus, no
    // private runtime folder) or two sessions each have their own.
    DataFileLock dataLock(LocalStore::defaultFilePath());
    switch (dataLock.acquire()) {
        case DataFileLock::Result::held:
            break;
        case DataFileLock::Result::heldElsewhere:
            std::fprintf(stderr, "vertavo: Vertavo is already running but does not answer.\n");
            return kExitNotRunning;
        case DataFileLock::Result::unavailable:
            // A folder that cannot hold the lock (read-only) cannot take a save either.
            std::fprintf(stderr, "vertavo: %s\n", qPrintable(dataLock.error()));
            break;
    }

    // Only the running instance looks at its camera: a later start hands over whatever its
    // environment says.
    const auto clock = std::make_shared<SystemClock>();
    QString cameraError;
    std::optional<CameraSource> camera = fileCamera(clock, cameraError);
    if (!cameraError.isEmpty()) {
        std::fprintf(stderr, "vertavo: %s\n", qPrintable(cameraError));
        return kExitUsage;
    }
    if (!camera) {
        camera = v4l2Camera();
    }
    // The pipeline outlives the monitor, which talks to it as its camera control.
    CameraPipeline pipeline(
        camera->devices, camera->session,
        [models = installedModelDirectory()] {
            return makeFaceDetector(FaceDetectorKind::tracking, models, loadHaarDetectorModule)
                .detector;
        },
        clock);

    // The island comes first: the reminder's notification waits for it where the desktop's
    // banners would cover it.
    const IslandWindowing windowing = islandWindowing();
    if (!windowing.placeable) {
        std::fprintf(stderr, "vertavo: %s\n", qPrintable(windowing.why));
    }
    QtScheduler scheduler;
    QtIslandScreens screens;
    // Without a portal (or a preference from it) the platform theme's scheme holds.
    PortalDesktopAppearance appearance(QDBusConnection::sessionBus(),
                                       paletteScheme(QApplication::palette()));
    const PaletteFollower palette(appearance);
    DesktopReduceMotion motion(appearance);
    X11DesktopCompositing compositing;
    IslandPanelSurface panelSurface(screens, appearance, compositing, windowing.placement.get());
    NoIslandSurface noSurface;
    IslandSurface& surface = windowing.placeable ? static_cast<IslandSurface&>(panelSurface)
                                                 : static_cast<IslandSurface&>(noSurface);
    AccessibilityAnnouncer announcer(
        [&panelSurface] { return static_cast<QWidget*>(panelSurface.panel()); });
    ScreenChangeNotifier screenChanges;
    NotchAlertController notchAlerts(scheduler, surface, announcer, motion, screenChanges);

    DesktopIdleTimeSource idle(QDBusConnection::sessionBus(), *clock);
    LogindSystemEvents systemEvents;
    DesktopNotifier desktopNotifier;
    IslandClearNotifier notifier(desktopNotifier, notchAlerts, desktopBannersInIslandPlace());
    XdgAutostartLoginItem loginItem;
    CanberraSoundPlayer sound;
    DesktopSettingsPanes settingsPanes;

    MonitorDependencies dependencies;
    dependencies.clock = clock.get();
    dependencies.scheduler = &scheduler;
    dependencies.camera = &pipeline;
    dependencies.cameraAccess = camera->access.get();
    dependencies.devices = camera->devices.get();
    dependencies.idleTime = &idle;
    dependencies.systemEvents = &systemEvents;
    dependencies.notifier = &notifier;
    dependencies.loginItem = &loginItem;
    dependencies.sound = &sound;
    dependencies.settingsPanes = &settingsPanes;
    PostureMonitor monitor(dependencies);
    monitor.notificationStandsInForIsland = !windowing.placeable;

    DesktopTrayWatch trayWatch;
    // Our own StatusNotifierItem where a watcher's host is the tray, Qt's XEmbed icon otherwise.
    WatchedTrayHost trayHost(
        [&trayWatch](std::function<void()> available) {
            QObject::connect(&trayWatch, &DesktopTrayWatch::found, &trayWatch,
                             std::move(available));
            trayWatch.start();
        },
        [&trayWatch]() -> std::unique_ptr<TrayIcon> {
            if (trayWatch.foundStatusNotifierHost()) {
                return std::make_unique<StatusNotifierItem>();
            }
            return std::make_unique<QtTrayIcon>();
        });

    AppDelegate appDelegate({monitor, notchAlerts, trayHost, scheduler, &pipeline,
                             [] { QCoreApplication::exit(0); }, &appearance, &compositing,
                             x11ServerIsXwayland() ? PopoverKind::focus : PopoverKind::grab,
                             x11ReservedEdges});
    delegate = &appDelegate;

    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &appDelegate,
                     [&appDelegate] { appDelegate.quit(); });
    // Any other way out (the session ending) takes the same orderly path.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &appDelegate,
                     [&appDelegate] { appDelegate.terminate(); });

    appDelegate.launch();
    const int status = QApplication::exec();
    appDelegate.terminate();
    delegate = nullptr;
    return status;
}

}  // namespace
}  // namespace vertavo

extern "C" __attribute__((visibility("default"))) int vertavo_program_main(int argc, char** argv) {
    using namespace vertavo;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
        case CommandLine::Action::help:
            std::fputs(qPrintable(helpText()), stdout);
            return kExitOk;
        case CommandLine::Action::version:
            std::puts("Vertavo " VERTAVO_VERSION);
            return kExitOk;
        case CommandLine::Action::error:
            std::fprintf(stderr, "%s\n", qPrintable(commandLine.error));
            return kExitUsage;
        case CommandLine::Action::command: {
            QCoreApplication app(argc, argv);
            registerBusTypes();
            BusInstanceChannel bus(QDBusConnection::sessionBus());
            OnDemandLocalChannel local;
            QTextStream out(stdout);
            QTextStream err(stderr);
            return runInstanceCommand(*commandLine.command, {&bus, &local}, out, err);
        }
        case CommandLine::Action::launch:
            break;
    }
    return launch(argc, argv);
}
