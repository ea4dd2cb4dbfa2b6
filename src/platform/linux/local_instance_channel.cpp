#include "platform/linux/local_instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <cerrno>
#include <optional>

#include "core/app_identity.h"

namespace vertavo {

namespace {

// Longest request line accepted; every command name is far shorter.
constexpr qint64 kMaxRequest = 64;

// Whether the process at the other end of a connected socket runs as this user.
bool peerIsUs(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

// What stands at the socket path.
enum class AtPath { nothing, ourSocket, other };

AtPath whatIsAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return errno == ENOENT ? AtPath::nothing : AtPath::other;
    }
    return S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid() ? AtPath::ourSocket : AtPath::other;
}

}  // namespace

bool LocalInstanceChannel::folderIsPrivate(const QString& folder) {
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool LocalInstanceChannel::usable() const {
    return !path_.isEmpty() && folderIsPrivate(QFileInfo(path_).absolutePath());
}

LocalInstanceChannel::LocalInstanceChannel(QString socketPath, int timeoutMs)
    : path_(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath)),
      timeoutMs_(timeoutMs) {}

LocalInstanceChannel::~LocalInstanceChannel() {
    // Members are destroyed in reverse order, server_ before lock_, so the socket is gone before
    // another process can take the lock.
    if (server_) {
        server_->close();
    }
}

QString LocalInstanceChannel::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime) || !QFileInfo(runtime).isDir()) {
        return {};
    }
    return QDir(runtime).filePath(QString::fromLatin1(kApplicationId) + QStringLiteral(".socket"));
}

InstanceChannel::Claim LocalInstanceChannel::claim(Handler handler) {
    // In a folder that others can write to (or that is not ours) another user could have put
    // a socket of their own first, to hear our commands and answer for us.
    if (!usable()) {
        return Claim::unavailable;
    }
    // Whether an instance of ours listens; a listener of another user is nobody to hand over
    // to, and nothing to replace either.
    enum class Listener { none, ours, foreign };
    const auto listener = [this] {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (!probe.waitForConnected(timeoutMs_)) {
            return Listener::none;
        }
        return peerIsUs(probe) ? Listener::ours : Listener::foreign;
    };
    const auto answers = [&] {
        const Listener found = listener();
        return found == Listener::none   ? std::optional<Claim>()
               : found == Listener::ours ? std::optional<Claim>(Claim::another)
                                         : std::optional<Claim>(Claim::unavailable);
    };
    if (const auto found = answers()) {
        return *found;
    }
    auto lock = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);  // stale only when its process is gone
    if (!lock->tryLock(timeoutMs_)) {
        // Another process is becoming the instance right now.
        return lock->error() == QLockFile::LockFailedError && answers() == Claim::another
                   ? Claim::another
                   : Claim::unavailable;
    }
    // Under the lock: a socket that still answers belongs to an instance that won just before.
    if (const auto found = answers()) {
        return *found;
    }
    // Only a dead socket of our own is removed; a file, a folder or a link in its place is
    // someone else's and stays.
    switch (whatIsAt(path_)) {
        case AtPath::nothing:
            break;
        case AtPath::ourSocket:
            if (::unlink(QFile::encodeName(path_).constData()) != 0) {
                return Claim::unavailable;
            }
            break;
        case AtPath::other:
            return Claim::unavailable;
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path_)) {
        return Claim::unavailable;
    }
    handler_ = std::move(handler);
    lock_ = std::move(lock);
    server_ = std::move(server);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { serve(); });
    return Claim::primary;
}

void LocalInstanceChannel::serve() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsUs(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest) {
                    socket->disconnectFromServer();
                }
                return;
            }
            const QString name = QString::fromUtf8(socket->readLine(kMaxRequest + 1)).trimmed();
            const std::optional<InstanceCommand> command = commandNamed(name);
            if (!command) {
                socket->write("error\n");
            } else {
                const QString answer = handler_(*command);
                socket->write("ok\n" + answer.toUtf8() + "\n");
            }
            // Out now: a Quit leaves the event loop soon after.
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

std::optional<QString> LocalInstanceChannel::send(InstanceCommand command) {
    if (!usable()) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(path_);
    // A listener of another user hears nothing from us, and its answer counts for nothing.
    if (!socket.waitForConnected(timeoutMs_) || !peerIsUs(socket)) {
        return std::nullopt;
    }
    socket.write(commandName(command).toUtf8() + "\n");
    socket.waitForBytesWritten(timeoutMs_);
    QByteArray answer;
    const QDeadlineTimer deadline(timeoutMs_);
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (!answer.startsWith("ok\n")) {
        return std::nullopt;
    }
    return QString::fromUtf8(answer.mid(3)).trimmed();
}

}  // namespace vertavo
