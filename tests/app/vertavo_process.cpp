/*
 * Runs the program under test as child processes on a test desktop, in two ways: launch() starts
 * one long-lived instance that the object keeps, and command() starts a short one that lasts only
 * for the call. Both get the desktop's environment with the caller's extra variables on top.
 * status() goes through command() and parses what it printed, and waitForStatus() repeats status()
 * until a condition holds. The accessors also work before launch() and then give fallback values.
 */
#include "app/vertavo_process.h"

#include <signal.h>

#include <QJsonDocument>
#include <QJsonParseError>

namespace vertavo::testing {
namespace {

// `base` is a copy, so the desktop's environment stays as it was; a variable set in both takes its
// value from `extra`.
QProcessEnvironment merged(QProcessEnvironment base, const QProcessEnvironment& extra) {
    for (const QString& key : extra.keys()) {
        base.insert(key, extra.value(key));
    }
    return base;
}

}  // namespace

std::string CommandResult::describe() const {
    return (finished ? "exit " + std::to_string(exitCode) : std::string("did not finish")) +
           "; stdout: " + out.toStdString() + "; stderr: " + err.toStdString();
}

VertavoProcess::~VertavoProcess() {
    if (process_) {
        endProcess(*process_, 5000);
    }
}

QString VertavoProcess::program() {
    return QStringLiteral(VERTAVO_PROGRAM);
}

QString VertavoProcess::launch(const QProcessEnvironment& extra) {
    process_ = std::make_unique<QProcess>();
    dieWithParent(*process_);
    // Standard error joins standard output, so the one readAll() in output() gets both.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setProcessEnvironment(merged(desktop_.environment(), extra));
    process_->start(program(), {});
    if (!process_->waitForStarted(10000)) {
        return QStringLiteral("vertavo did not start: ") + process_->errorString();
    }
    return {};
}

qint64 VertavoProcess::pid() const {
    return process_ ? process_->processId() : 0;
}

bool VertavoProcess::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

void VertavoProcess::signal(int number) const {
    if (running()) {
        ::kill(static_cast<pid_t>(process_->processId()), number);
    }
}

bool VertavoProcess::waitForExit(int timeoutMs) {
    if (!process_) {
        return false;
    }
    // waitForFinished() returns false for a process that has already ended, so the state is looked
    // at first.
    return process_->state() == QProcess::NotRunning || process_->waitForFinished(timeoutMs);
}

int VertavoProcess::exitCode() const {
    return process_ ? process_->exitCode() : -1;
}

QProcess::ExitStatus VertavoProcess::exitStatus() const {
    return process_ ? process_->exitStatus() : QProcess::CrashExit;
}

QString VertavoProcess::output() {
    if (process_) {
        // readAll() empties the buffer: each call adds only what is new, and output_ keeps the
        // whole.
        output_ += QString::fromLocal8Bit(process_->readAll());
    }
    return output_;
}

CommandResult VertavoProcess::command(const QStringList& arguments, int timeoutMs,
                                      const QProcessEnvironment& extra) const {
    QProcess call;
    dieWithParent(call);
    call.setProcessEnvironment(merged(desktop_.environment(), extra));
    call.start(program(), arguments);
    CommandResult result;
    result.finished = call.waitForFinished(timeoutMs);
    // After a timeout or a crash exitCode stays -1, and what was printed until then is still read
    // below.
    if (!result.finished) {
        endProcess(call, 1000);
    } else if (call.exitStatus() == QProcess::NormalExit) {
        result.exitCode = call.exitCode();
    }
    result.out = QString::fromUtf8(call.readAllStandardOutput());
    result.err = QString::fromUtf8(call.readAllStandardError());
    return result;
}

std::optional<QJsonObject> VertavoProcess::status() const {
    const CommandResult result = command({QStringLiteral("--status")});
    if (!result.succeeded()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<QJsonObject> VertavoProcess::waitForStatus(
    const std::function<bool(const QJsonObject&)>& condition, int timeoutMs) {
    // Lives outside the polling, so after a timeout the caller still gets the latest status that
    // parsed, though the condition did not hold for it.
    std::optional<QJsonObject> last;
    pollUntil(
        [&] {
            if (auto now = status()) {
                last = std::move(now);
                return condition(*last);
            }
            return false;
        },
        timeoutMs, 200);
    return last;
}

}  // namespace vertavo::testing
