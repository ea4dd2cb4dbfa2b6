#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

namespace vertavo::testing {

// A tmpfs of a few pages mounted on a folder of its own, for a disk that really fills up.
// Mounting needs root (or the right to mount); error() then gives the mount's own reason.
class TinyTmpfs {
  public:
    explicit TinyTmpfs(const QString& where = {}, int kilobytes = 64) {
        path_ = where.isEmpty() ? scratch_.filePath(QStringLiteral("disk")) : where;
        QDir().mkpath(path_);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            error_ = QStringLiteral("cannot mount a tmpfs on %1: %2")
                         .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~TinyTmpfs() {
        if (error_.isEmpty()) {
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        }
    }
    TinyTmpfs(const TinyTmpfs&) = delete;
    TinyTmpfs& operator=(const TinyTmpfs&) = delete;

    [[nodiscard]] bool mounted() const { return error_.isEmpty(); }
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] const QString& path() const { return path_; }

    // Writes a file "filler" until the disk is full; true once a write was refused for space.
    bool fill() const {
        const QByteArray name = QFile::encodeName(QDir(path_).filePath(QStringLiteral("filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const QByteArray block(512, 'x');
        while (::write(fd, block.constData(), static_cast<std::size_t>(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

  private:
    QTemporaryDir scratch_;
    QString path_;
    QString error_;
};

}  // namespace vertavo::testing
