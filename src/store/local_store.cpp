#include "store/local_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "store/local_data_json.h"
#include "store/regular_file.h"

namespace vertavo {

namespace {

// The folder's file system cannot sync it (or it cannot be opened to be synced): there is no
// stronger guarantee to be had, and the file itself is in place, so the save stands.
bool syncUnavailable(int error) {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EACCES ||
           error == EPERM || error == EROFS;
}

// Syncs `folder`; returns the description of a real failure, nothing otherwise.
std::optional<QString> syncOrDescribe(const LocalStore::FolderSync& sync, const QString& folder) {
    const int error = sync(folder);
    if (error == 0 || syncUnavailable(error)) {
        return std::nullopt;
    }
    return QStringLiteral("The folder %1 could not be synced to disk: %2")
        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

// The file's own sync; 0 also when the file system cannot sync at all.
int syncFile(int fd) {
    if (::fsync(fd) == 0) {
        return 0;
    }
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

// Takes group and other access away from `folder`, and sets a folder just made to owner-only.
// Never adds a permission: a folder the user closed (read-only) stays closed, and the save then
// fails with the reason.
std::optional<QString> narrowFolder(const QString& folder, bool made) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        return QStringLiteral("The folder %1 could not be made private.").arg(folder);
    }
    const mode_t current = info.st_mode & 07777;
    const mode_t wanted = made ? mode_t{S_IRWXU} : (current & S_IRWXU);
    if (current != wanted && ::chmod(name.constData(), wanted) != 0) {
        return QStringLiteral("The folder %1 could not be made private.").arg(folder);
    }
    return std::nullopt;
}

}  // namespace

const QFileDevice::Permissions LocalStore::privateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions LocalStore::privateFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

LocalStore::LocalStore(QString filePath, FolderSync syncFolder)
    : filePath_(std::move(filePath)),
      syncFolder_(syncFolder ? std::move(syncFolder) : FolderSync(&LocalStore::syncFolderToDisk)) {}

int LocalStore::syncFolderToDisk(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

QString LocalStore::defaultFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty()) {
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("Orvanta/data.json"));
}

LoadResult LocalStore::load() const {
    if (filePath_.isEmpty() || !QFileInfo::exists(filePath_)) {
        return {LocalData(), {}};
    }
    FileBytes read = readRegularFile(filePath_, maxFileBytes);
    if (!read.bytes) {
        return {std::nullopt, read.error};
    }
    QString problem;
    auto data = decodeLocalDataFile(*read.bytes, &problem);
    if (!data) {
        return {std::nullopt, QStringLiteral("%1 is damaged: %2").arg(filePath_, problem)};
    }
    return {std::move(data), {}};
}

std::optional<QString> LocalStore::save(const LocalData& data) const {
    if (filePath_.isEmpty()) {
        return QStringLiteral("There is no folder for the data file.");
    }
    const QString folder = QFileInfo(filePath_).absolutePath();
    const bool folderExisted = QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("The folder %1 could not be created.").arg(folder);
    }
    // History and calibration are the user's alone, whatever the umask or an older version left.
    if (auto error = narrowFolder(folder, !folderExisted)) {
        return error;
    }
    QString problem;
    const auto bytes = encodeLocalDataFile(data, &problem);
    if (!bytes) {
        return QStringLiteral("The data could not be encoded: %1").arg(problem);
    }
    // The bytes go to a temporary file that then replaces data.json, so a reader (or a crash)
    // never meets a half-written file.
    // Unbuffered, so a full disk or a file size limit fails the write itself, not a flush that
    // nobody checks before the rename.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return QStringLiteral("%1 could not be written: %2").arg(filePath_, file.errorString());
    }
    if (!file.setPermissions(privateFile)) {
        file.cancelWriting();
        return QStringLiteral("%1 could not be made private.").arg(filePath_);
    }
    // Our own loop on the descriptor: Qt reports a write cut short without its reason.
    if (const int error =
            writeAll(file.handle(), bytes->constData(), static_cast<std::size_t>(bytes->size()));
        error != 0) {
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2")
            .arg(filePath_, QString::fromLocal8Bit(std::strerror(error)));
    }
    // commit() syncs too but ignores the result; a file system that only finds out about a full
    // disk when syncing must not get to replace the good file.
    if (const int error = syncFile(file.handle()); error != 0) {
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2")
            .arg(filePath_, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!file.commit()) {
        return QStringLiteral("%1 could not be written: %2").arg(filePath_, file.errorString());
    }
    // The rename lives in the folder's entries, which the file's own sync does not write out:
    // until the folder is synced, a power cut can bring back the old name or none at all. A
    // linked data file is replaced beside its target; a new folder's own name lives in its parent.
    const QString written = QFileInfo(filePath_).canonicalFilePath();
    const QString writtenFolder = written.isEmpty() ? folder : QFileInfo(written).absolutePath();
    if (auto error = syncOrDescribe(syncFolder_, writtenFolder)) {
        return error;
    }
    if (!folderExisted) {
        return syncOrDescribe(syncFolder_, QFileInfo(folder).absolutePath());
    }
    return std::nullopt;
}

}  // namespace vertavo
