#include "store/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cerrno>
#include <cstring>

namespace vertavo {

namespace {

QString describe(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notRegular(const QString& path) {
    return QStringLiteral("Could not read %1: it is not a regular file.").arg(path);
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

// Opens `path` for reading without blocking and checks that it is a regular file; the
// descriptor is then switched back to blocking reads. -1 and `error` otherwise.
int openRegular(const QString& path, struct stat& info, QString& error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int failure = errno;
        // A socket refuses to be opened at all; say what it is rather than what open() said.
        error = ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)
                    ? notRegular(path)
                    : QStringLiteral("Could not read %1: %2").arg(path, describe(failure));
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        error = QStringLiteral("Could not read %1: %2").arg(path, describe(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = notRegular(path);
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// Reads into `buffer` what is there, up to its size; -1 on an error other than an interruption.
ssize_t readSome(int fd, char* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return errno;
        }
        if (put == 0) {
            return ENOSPC;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return 0;
}

FileBytes readRegularFile(const QString& path, qint64 maxBytes) {
    struct stat info {};
    QString error;
    const Descriptor fd(openRegular(path, info, error));
    if (fd.get() < 0) {
        return {std::nullopt, error};
    }
    const QString tooLarge = QStringLiteral("%1 is larger than %2 bytes.").arg(path).arg(maxBytes);
    if (info.st_size > maxBytes) {
        return {std::nullopt, tooLarge};
    }
    // The size may change while reading: read to the end, but never past the bound.
    QByteArray bytes;
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t got = readSome(fd.get(), chunk.data(), chunk.size());
        if (got < 0) {
            return {std::nullopt,
                    QStringLiteral("Could not read %1: %2").arg(path, describe(errno))};
        }
        if (got == 0) {
            break;
        }
        if (bytes.size() + got > maxBytes) {
            return {std::nullopt, tooLarge};
        }
        bytes.append(chunk.data(), got);
    }
    return {std::move(bytes), {}};
}

bool copyRegularFile(const QString& from, const QString& to, QFileDevice::Permissions mode) {
    struct stat info {};
    QString error;
    const Descriptor source(openRegular(from, info, error));
    if (source.get() < 0) {
        return false;
    }
    mode_t bits = 0;
    bits |= mode.testFlag(QFileDevice::ReadOwner) ? S_IRUSR : 0;
    bits |= mode.testFlag(QFileDevice::WriteOwner) ? S_IWUSR : 0;
    bits |= mode.testFlag(QFileDevice::ReadGroup) ? S_IRGRP : 0;
    bits |= mode.testFlag(QFileDevice::ReadOther) ? S_IROTH : 0;
    const QByteArray target = QFile::encodeName(to);
    // O_EXCL: an existing file, or a link planted under the name, is never written through.
    const Descriptor copy(
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, bits));
    if (copy.get() < 0) {
        return false;
    }
    bool ok = ::fchmod(copy.get(), bits) == 0;  // whatever the umask took away or left
    std::array<char, 65536> chunk{};
    while (ok) {
        const ssize_t got = readSome(source.get(), chunk.data(), chunk.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(copy.get(), chunk.data(), static_cast<std::size_t>(got)) == 0;
    }
    ok = ok && ::fsync(copy.get()) == 0;
    if (!ok) {
        ::unlink(target.constData());
    }
    return ok;
}

}  // namespace vertavo
