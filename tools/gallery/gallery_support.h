#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string_view>

#include "camera/frame_analysis.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fakes.h"
#include "monitor/posture_monitor.h"
#include "store/local_data.h"

namespace vertavo::gallery {

// A real monitor over the test fakes and a temporary data file; the page plays the camera queue.
struct MonitorScene {
    MonitorScene() = default;
    explicit MonitorScene(WallTime now) : clock(now) {}
    ~MonitorScene();
    MonitorScene(const MonitorScene&) = delete;
    MonitorScene& operator=(const MonitorScene&) = delete;

    [[nodiscard]] QString dataFile() const { return dir.filePath(QStringLiteral("data.json")); }
    // Stores `data` as the record the monitor starts from.
    void seed(const LocalData& data) const;
    PostureMonitor& make();
    // `count` readings of `ratio`, half a second apart.
    void samples(int count, double ratio, std::string_view hint = FrameAnalysis::validReadingHint);
    static void flush() { testing::flushHops(); }

    QTemporaryDir dir;
    testing::FakeClock clock;
    testing::FakeScheduler scheduler;
    testing::FakeCameraControl camera;
    testing::FakeCameraAccess access;
    testing::FakeDeviceProvider devices;
    testing::FakeIdleTime idle;
    testing::FakeSystemEvents events;
    testing::FakeNotifier notifier;
    testing::FakeLoginItem login;
    testing::FakeSoundPlayer sound;
    testing::FakeSettingsPanes panes;
    std::unique_ptr<PostureMonitor> monitor;
};

// Writes `picture` as `name` in `out`; says why on stderr when it cannot.
bool savePicture(const QImage& picture, const QDir& out, const QString& name);
bool savePicture(const QPixmap& picture, const QDir& out, const QString& name);

}  // namespace vertavo::gallery
