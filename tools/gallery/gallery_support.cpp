/*
 * Drives a PostureMonitor over test fakes so that gallery pages can picture it: seed writes the
 * record, make builds the monitor on that same file, and samples feeds it readings.
 */
#include "gallery_support.h"

#include <cstdio>
#include <string>

#include "store/local_store.h"

namespace vertavo::gallery {

// Resetting by hand lets the flush run after the monitor is gone but before the fakes are
// destroyed.
MonitorScene::~MonitorScene() {
    monitor.reset();
    flush();
}

void MonitorScene::seed(const LocalData& data) const {
    (void)LocalStore(dataFile()).save(data);
}

PostureMonitor& MonitorScene::make() {
    monitor = std::make_unique<PostureMonitor>(testing::dependenciesOn(*this, dataFile()));
    flush();
    return *monitor;
}

void MonitorScene::samples(int count, double ratio, std::string_view hint) {
    for (int i = 0; i < count; ++i) {
        clock.advance(0.5);
        // Time moves before the reading arrives, so ten samples span five seconds.
        camera.onSample(PoseMeasurement{ratio, std::string(hint)}, camera.generation());
        flush();
    }
}

namespace {

bool reported(bool saved, const QString& path) {
    if (!saved) {
        std::fprintf(stderr, "vertavo-gallery: cannot write %s\n", qPrintable(path));
    }
    return saved;
}

}  // namespace

bool savePicture(const QImage& picture, const QDir& out, const QString& name) {
    const QString path = out.filePath(name);
    return reported(picture.save(path), path);
}

bool savePicture(const QPixmap& picture, const QDir& out, const QString& name) {
    const QString path = out.filePath(name);
    return reported(picture.save(path), path);
}

}  // namespace vertavo::gallery
