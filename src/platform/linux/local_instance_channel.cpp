/*
 * Decides which process is the instance and carries one-line requests to it over a local socket.
 * claim() probes, locks, probes again and only then listens; from then on serve() runs from the
 * event loop for new connections and passes each recognised command to the stored handler. send()
 * is the client's half and blocks its caller while it connects, writes and reads.
 */
#include "platform/linux/local_instance_channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include "core/app_identity.h"

namespace vertavo {

namespace {

// Longest request line accepted; every command name is far shorter.
constexpr qint64 kMaxRequest = 64;

}  // namespace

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
    if (path_.isEmpty()) {
        return Claim::unavailable;
    }
    const auto answers = [this] {
        QLocalSocket probe;
        probe.connectToServer(path_);
        return probe.waitForConnected(timeoutMs_);
    };
    if (answers()) {
        return Claim::another;
    }
    auto lock = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);  // stale only when its process is gone
    // Only LockFailedError means that someone else holds the lock, and even then the socket must
    // answer to count as another instance. Other lock errors give unavailable without a probe.
    if (!lock->tryLock(timeoutMs_)) {
        // Another process is becoming the instance right now.
        return lock->error() == QLockFile::LockFailedError && answers() ? Claim::another
                                                                        : Claim::unavailable;
    }
    // Under the lock: a socket that still answers belongs to an instance that won just before.
    if (answers()) {
        return Claim::another;
    }
    QLocalServer::removeServer(path_);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path_)) {
        return Claim::unavailable;
    }
    // Members are set only once listening works. On the failure above, the local lock is released
    // on return and this object stays unclaimed.
    handler_ = std::move(handler);
    lock_ = std::move(lock);
    server_ = std::move(server);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { serve(); });
    return Claim::primary;
}

void LocalInstanceChannel::serve() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // A request may arrive in pieces: keep waiting for the newline, but drop a client that
            // has sent more than 64 bytes without one.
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
    if (path_.isEmpty()) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs_)) {
        return std::nullopt;
    }
    socket.write(commandName(command).toUtf8() + "\n");
    socket.waitForBytesWritten(timeoutMs_);
    QByteArray answer;
    // One deadline covers all reads: with 2000 ms, a first piece after 1500 ms leaves 500 ms for
    // the rest.
    const QDeadlineTimer deadline(timeoutMs_);
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        answer += socket.readAll();
    }
    // Collects what arrived together with the disconnect that ended the loop.
    answer += socket.readAll();
    if (!answer.startsWith("ok\n")) {
        return std::nullopt;
    }
    // Skips the three bytes of "ok\n". An empty answer gives an empty string, which is distinct
    // from the nullopt of a failure.
    return QString::fromUtf8(answer.mid(3)).trimmed();
}

}  // namespace vertavo
