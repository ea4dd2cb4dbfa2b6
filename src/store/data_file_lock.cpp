#include "store/data_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace vertavo {

DataFileLock::DataFileLock(const QString& dataFile)
    : path_(dataFile.isEmpty()
                ? QString()
                : QFileInfo(dataFile).absoluteDir().filePath(QStringLiteral("data.lock"))) {}

DataFileLock::~DataFileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

DataFileLock::Result DataFileLock::acquire() {
    if (fd_ >= 0) {
        return Result::held;
    }
    if (path_.isEmpty()) {
        error_ = QStringLiteral("There is no folder for the data file.");
        return Result::unavailable;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            error_ = QStringLiteral("The folder %1 could not be created.").arg(folder);
            return Result::unavailable;
        }
        ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    }
    const QByteArray name = QFile::encodeName(path_);
    // Without following a link or waiting on a FIFO planted under the name.
    const int fd =
        ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = QStringLiteral("Could not open %1: %2")
                     .arg(path_, fd < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                        : QStringLiteral("it is not a regular file."));
        if (fd >= 0) {
            ::close(fd);
        }
        return Result::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        ::close(fd);
        if (failure == EWOULDBLOCK) {
            return Result::heldElsewhere;
        }
        error_ = QStringLiteral("Could not lock %1: %2")
                     .arg(path_, QString::fromLocal8Bit(std::strerror(failure)));
        return Result::unavailable;
    }
    fd_ = fd;
    return Result::held;
}

}  // namespace vertavo
