#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/instance_channel.h"

namespace vertavo {

// What one `vertavo` invocation is asked to do.
struct CommandLine {
    enum class Action {
        launch,   // no option: start, or hand a reopen to the running instance
        help,     // --help, -h
        version,  // --version
        command,  // one control option for the running instance
        error,    // anything else: `error` says what
    };
    Action action = Action::launch;
    std::optional<InstanceCommand> command;
    QString error;
};

// `arguments` without the program name. At most one option is taken.
[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);

// The text --help prints.
[[nodiscard]] QString helpText();

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotRunning = 1;
inline constexpr int kExitUsage = 2;

}  // namespace vertavo
