#include "store/opened_local_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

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
    // QFile::copy refuses an existing target, so an earlier backup is never overwritten.
    if (QFile::copy(store.filePath(), backup)) {
        // The copy keeps the damaged file's mode; the backup holds the same private history.
        QFile::setPermissions(backup, LocalStore::privateFile);
        opened.storageError = QString::fromUtf16(unreadableBackedUpText);
    } else {
        opened.storageError = QString::fromUtf16(unreadableNotBackedUpText);
        opened.writesDisabled = true;
    }
    return opened;
}

}  // namespace vertavo
