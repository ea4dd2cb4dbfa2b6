/*
 * Turns the arguments into one action and composes the help text, without printing or running
 * anything itself. The control options stand in one table that both the parser and the help read,
 * so an entry added there is accepted and listed together. The parser handles no argument, too
 * many arguments, help and version before it searches the table; what is left becomes an error
 * with its message.
 */
#include "app/command_line.h"

#include <array>
#include <utility>

namespace vertavo {

namespace {

struct Option {
    const char* name;
    InstanceCommand command;
    const char* help;
};

// The order here is the order in the help. The count has to match the list: a smaller one does not
// compile, while a larger one does and leaves entries with null texts at the end.
constexpr std::array<Option, 9> kOptions = {{
    {"--status", InstanceCommand::status, "print the running instance's state as one JSON object"},
    {"--start", InstanceCommand::start, "start monitoring"},
    {"--stop", InstanceCommand::stop, "stop monitoring"},
    {"--toggle-pause", InstanceCommand::togglePause, "pause monitoring, or resume your pause"},
    {"--resume", InstanceCommand::resume, "resume from every pause"},
    {"--calibrate", InstanceCommand::calibrate, "calibrate your upright position (monitoring on)"},
    {"--settings", InstanceCommand::settings, "open the settings window"},
    {"--welcome", InstanceCommand::welcome, "open the welcome window"},
    {"--quit", InstanceCommand::quit, "quit Vertavo"},
}};

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    // The defaults of CommandLine already mean a plain launch, with no command and no error text.
    if (arguments.isEmpty()) {
        return result;
    }
    // Counted before any argument is looked at, so "--help --start" is an error too, not a request
    // for help.
    if (arguments.size() > 1) {
        result.action = CommandLine::Action::error;
        result.error = QStringLiteral("vertavo: give one option at a time (see vertavo --help)");
        return result;
    }
    const QString& argument = arguments.front();
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
        result.action = CommandLine::Action::help;
        return result;
    }
    if (argument == QLatin1String("--version")) {
        result.action = CommandLine::Action::version;
        return result;
    }
    for (const Option& option : kOptions) {
        // The whole argument has to match, case included: "--Start" and "--start=1" both fall
        // through to the error below.
        if (argument == QLatin1String(option.name)) {
            result.action = CommandLine::Action::command;
            result.command = option.command;
            return result;
        }
    }
    // The leading dash only chooses the wording: "-x" is an unknown option, "start" an unexpected
    // argument. An empty argument ends here as well, as unexpected.
    result.action = CommandLine::Action::error;
    result.error =
        argument.startsWith(QLatin1Char('-'))
            ? QStringLiteral("vertavo: unknown option %1 (see vertavo --help)").arg(argument)
            : QStringLiteral("vertavo: unexpected argument %1 (see vertavo --help)").arg(argument);
    return result;
}

QString helpText() {
    QString text = QStringLiteral(
        "Usage: vertavo [OPTION]\n"
        "\n"
        "Vertavo watches your seated posture through the camera and reminds you gently when you\n"
        "slouch. Without an option it starts in the system tray; when it already runs, the\n"
        "running instance opens its window instead.\n"
        "\n"
        "Control of the running instance (exit status 1 when none runs):\n");
    for (const Option& option : kOptions) {
        // The width of -16 pads the name with spaces on its right, so the descriptions begin after
        // 18 characters, in line with the hand-spaced --help and --version lines below.
        // "--toggle-pause" takes 14 of the 16; a name of 16 or more would touch its description.
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(option.name), -16)
                    .arg(QString::fromLatin1(option.help));
    }
    text += QStringLiteral(
        "  --help          show this help\n"
        "  --version       show the version\n"
        "\n"
        "Environment:\n"
        "  VERTAVO_CAMERA=PATH      use a video file or a folder of images as the camera, in\n"
        "                           real time and once through (then it counts as unplugged);\n"
        "                           for demonstrations, screenshots and end-to-end tests; a\n"
        "                           Motion-JPEG AVI plays with the program's own decoder, a\n"
        "                           folder or another video loads OpenCV's codecs (about 60 MB\n"
        "                           more memory)\n"
        "  VERTAVO_CAMERA_FPS=N     frames per second of an image folder (default 15)\n"
        "\n"
        "The same commands are methods of /org/vertavo/Vertavo (interface\n"
        "org.vertavo.Vertavo.Control) on the session bus name org.vertavo.Vertavo.\n");
    return text;
}

}  // namespace vertavo
