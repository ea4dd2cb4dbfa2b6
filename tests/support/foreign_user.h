#pragma once

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace vertavo::testing {

// Another local user (uid and gid 65534, no groups), through setpriv, running
// vertavo_foreign_socket (`program`): it listens on a socket path first, or asks ours.
class ForeignUser {
  public:
    static constexpr uid_t kUid = 65534;

    explicit ForeignUser(QString program) : program_(std::move(program)) {}
    ~ForeignUser() {
        if (listener_) {
            listener_->kill();
            listener_->waitForFinished(3000);
        }
    }
    ForeignUser(const ForeignUser&) = delete;
    ForeignUser& operator=(const ForeignUser&) = delete;

    // Why this machine cannot run a process as another user; empty when it can.
    [[nodiscard]] static QString unavailable() {
        if (::geteuid() != 0) {
            return QStringLiteral("setpriv: changing the uid needs root, and this run is not");
        }
        QProcess probe;
        probe.start(QStringLiteral("setpriv"), arguments({QStringLiteral("true")}));
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0) {
            const QString said = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
            return said.isEmpty() ? QStringLiteral("setpriv: ") + probe.errorString() : said;
        }
        return {};
    }

    // Listens at `path` and answers every request with `answer`; an error text, or empty once
    // it listens.
    QString listen(const QString& path, const QString& answer) {
        listener_ = std::make_unique<QProcess>();
        listener_->start(QStringLiteral("setpriv"),
                         arguments({program_, QStringLiteral("listen"), path, answer}));
        if (!listener_->waitForReadyRead(10000) ||
            !listener_->readAllStandardOutput().startsWith("listening")) {
            listener_->waitForFinished(2000);
            return QStringLiteral("the other user's listener did not start: ") +
                   QString::fromLocal8Bit(listener_->readAllStandardError());
        }
        return {};
    }

    // The requests the listener received so far.
    [[nodiscard]] QString heard() const {
        if (listener_) {
            heard_ += QString::fromLocal8Bit(listener_->readAllStandardError());
        }
        return heard_;
    }

    // Sends `command` to the socket at `path` and returns what came back.
    [[nodiscard]] QString ask(const QString& path, const QString& command) const {
        QProcess asker;
        asker.start(QStringLiteral("setpriv"),
                    arguments({program_, QStringLiteral("ask"), path, command}));
        // This process may be the one asked: it serves while it waits.
        for (int waited = 0; !asker.waitForFinished(20) && waited < 10000; waited += 20) {
            QCoreApplication::processEvents();
        }
        return QString::fromUtf8(asker.readAllStandardOutput());
    }

  private:
    static QStringList arguments(const QStringList& command) {
        return QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), QStringLiteral("--")} +
               command;
    }

    QString program_;
    std::unique_ptr<QProcess> listener_;
    mutable QString heard_;
};

}  // namespace vertavo::testing
