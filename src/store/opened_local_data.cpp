#include "store/opened_local_data.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "store/regular_file.h"

namespace vertavo {

QString backupFileName(WallTime now) {
    // Whole seconds, fraction dropped; a clock that reports nonsense counts as the epoch.
    const double whole = std::isfinite(now) && std::abs(now) < 9e15 ? std::trunc(now) : 0.0;
    return QStringLiteral("data-unreadable-%1.json").arg(static_cast<qint64>(whole));
}

OpenedLocalData openLocalData(const LocalStore& store, WallTime now) {
    OpenedLocalData opened;
    LoadResult loaded = store.load();
    if (loaded.ok()) {
        opened.data = std::move(*loaded.data);
        return opened;
    }
    const QString folder = QFileInfo(store.filePath()).absolutePath();
    const QString backup = QDir(folder).filePath(backupFileName(now));
    // An earlier backup is never overwritten; a FIFO or a device in the file's place is never
    // copied (nor waited on), so writes stay off and whatever is there stays untouched.
    if (copyRegularFile(store.filePath(), backup, LocalStore::privateFile)) {
        opened.storageError = QString::fromUtf16(unreadableBackedUpText);
    } else {
        opened.storageError = QString::fromUtf16(unreadableNotBackedUpText);
        opened.writesDisabled = true;
    }
    return opened;
}

}  // namespace vertavo
