#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace vertavo {

// What another `vertavo` process may ask of the running one.
enum class InstanceCommand {
    reopen,
    status,
    start,
    stop,
    togglePause,
    resume,
    calibrate,
    settings,
    welcome,
    quit,
};

// Every command with its name on the wire: the D-Bus method name.
inline constexpr std::array<std::pair<InstanceCommand, const char*>, 10> kInstanceCommands = {{
    {InstanceCommand::reopen, "Reopen"},
    {InstanceCommand::status, "Status"},
    {InstanceCommand::start, "Start"},
    {InstanceCommand::stop, "Stop"},
    {InstanceCommand::togglePause, "TogglePause"},
    {InstanceCommand::resume, "Resume"},
    {InstanceCommand::calibrate, "Calibrate"},
    {InstanceCommand::settings, "ShowSettings"},
    {InstanceCommand::welcome, "ShowWelcome"},
    {InstanceCommand::quit, "Quit"},
}};

[[nodiscard]] inline QString commandName(InstanceCommand command) {
    for (const auto& [value, name] : kInstanceCommands) {
        if (value == command) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

[[nodiscard]] inline std::optional<InstanceCommand> commandNamed(const QString& name) {
    for (const auto& [value, text] : kInstanceCommands) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

// The link between the running instance and later `vertavo` processes of the same user.
class InstanceChannel {
  public:
    // Runs a command in the running instance (main thread) and returns its answer: the status
    // JSON for `status`, empty for the others.
    using Handler = std::function<QString(InstanceCommand)>;

    enum class Claim {
        primary,      // this process is now the running instance; `handler` serves commands
        another,      // another instance runs; send() reaches it
        unavailable,  // this channel cannot work here (no bus, no runtime folder)
    };

    virtual ~InstanceChannel() = default;
    // Tries to become the one running instance.
    virtual Claim claim(Handler handler) = 0;
    // Hands a command to the running instance and waits briefly for its answer; nothing when no
    // instance answered.
    [[nodiscard]] virtual std::optional<QString> send(InstanceCommand command) = 0;
};

}  // namespace vertavo
