#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/desktop_session.h"

namespace vertavo::testing {

// What one short run of the program (a command-line call) did.
struct CommandResult {
    bool finished = false;  // within the time allowed
    int exitCode = -1;
    QString out;
    QString err;

    [[nodiscard]] bool succeeded() const { return finished && exitCode == 0; }
    // For failure messages.
    [[nodiscard]] std::string describe() const;
};

// The real vertavo program on a test desktop: one long-running instance, and short runs of
// command-line calls to it.
class VertavoProcess {
  public:
    explicit VertavoProcess(const TestDesktop& desktop) : desktop_(desktop) {}
    ~VertavoProcess();
    VertavoProcess(const VertavoProcess&) = delete;
    VertavoProcess& operator=(const VertavoProcess&) = delete;

    // The built program.
    static QString program();

    // Starts the instance with the desktop's environment plus `extra`. Returns an error text.
    QString launch(const QProcessEnvironment& extra = {});
    [[nodiscard]] qint64 pid() const;
    [[nodiscard]] bool running() const;
    // Sends a signal to the instance.
    void signal(int number) const;
    // Waits for the instance to end; false when it is still running after `timeoutMs`.
    bool waitForExit(int timeoutMs);
    [[nodiscard]] int exitCode() const;
    [[nodiscard]] QProcess::ExitStatus exitStatus() const;
    // Everything the instance printed so far (for failure messages).
    [[nodiscard]] QString output();

    // Runs `vertavo ARGUMENTS...` on the same desktop and waits for it.
    [[nodiscard]] CommandResult command(const QStringList& arguments, int timeoutMs = 15000,
                                        const QProcessEnvironment& extra = {}) const;
    // `vertavo --status`, parsed; nothing when it failed or printed no JSON object.
    [[nodiscard]] std::optional<QJsonObject> status() const;
    // Polls --status until `condition` holds for it; returns the last status seen.
    std::optional<QJsonObject> waitForStatus(
        const std::function<bool(const QJsonObject&)>& condition, int timeoutMs);

  private:
    const TestDesktop& desktop_;
    std::unique_ptr<QProcess> process_;
    QString output_;
};

}  // namespace vertavo::testing
