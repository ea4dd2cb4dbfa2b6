#pragma once

#include <QFileDevice>
#include <QString>
#include <functional>
#include <optional>

#include "store/local_data.h"

namespace vertavo {

// Outcome of LocalStore::load(): the data, or the description of why it could not be read.
struct LoadResult {
    std::optional<LocalData> data;
    QString error;

    [[nodiscard]] bool ok() const { return data.has_value(); }
};

// Reads and writes the data file as a whole; holds no cache and no open file.
class LocalStore {
  public:
    // The data folder and every file in it are readable by their owner only.
    static const QFileDevice::Permissions privateFolder;
    static const QFileDevice::Permissions privateFile;

    // Far above 90 days of history (about 10 KB): anything larger is not ours and is refused as
    // damaged before it is read.
    static constexpr qint64 maxFileBytes = qint64{8} * 1024 * 1024;

    // Flushes a folder's entries (names, renames) to disk; returns 0 or the errno value.
    using FolderSync = std::function<int(const QString& folder)>;

    // `syncFolder` is for tests that watch or fail the folder sync; the default is the real one.
    explicit LocalStore(QString filePath, FolderSync syncFolder = {});

    // fsync() on the folder itself.
    [[nodiscard]] static int syncFolderToDisk(const QString& folder);

    // The user's file: <generic data folder>/Orvanta/data.json (~/.local/share/Orvanta/data.json).
    // Empty when the system reports no data folder.
    [[nodiscard]] static QString defaultFilePath();

    [[nodiscard]] const QString& filePath() const { return filePath_; }

    // No file gives LocalData() without error; a file that cannot be read or decoded fails
    // and nothing on disk changes. So does anything that is not a regular file (a FIFO or a
    // device is never waited on) and a file larger than maxFileBytes.
    [[nodiscard]] LoadResult load() const;

    // Creates the folder if missing and makes it and the file private (owner only, narrowing
    // wider modes left by an umask or an older version, never widening a folder's own access),
    // then writes every byte to a temporary file (a full disk or a size limit fails here) and
    // replaces the file atomically and
    // syncs the folder, so the new name survives a power cut. Returns the error's description on
    // failure, nothing on success. A failure before the replacement leaves the previous file
    // intact; a failed folder sync leaves the new file in place, but not yet safe on disk.
    [[nodiscard]] std::optional<QString> save(const LocalData& data) const;

  private:
    QString filePath_;
    FolderSync syncFolder_;
};

}  // namespace vertavo
