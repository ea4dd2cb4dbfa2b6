// A real desktop shell from the tests' fixture, for scripts (the whole-program measurement):
//
//   vertavo_shell_session gnome|gnome-appindicator|plasma ENVFILE
//
// Starts the session, writes the environment for programs in it to ENVFILE as shell `export`
// lines, prints "ready" and keeps the session until it gets SIGTERM or SIGINT; then it stops
// the session. Exit status 0 on a clean stop, 1 when the session could not start or did not
// end cleanly (the reason on standard error), 2 for a bad command line.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <map>
#include <string>

#include "app/shell_session.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    static_cast<void>(::write(signalPipe[1], &byte, 1));
}

// Single quotes for the shell, with the quotes inside closed and reopened.
QByteArray quoted(const QString& value) {
    QByteArray text = value.toLocal8Bit();
    text.replace('\'', "'\\''");
    return '\'' + text + '\'';
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using vertavo::testing::Shell;
    const std::map<std::string, Shell> shells{{"gnome", Shell::gnome},
                                              {"gnome-appindicator", Shell::gnomeWithAppIndicator},
                                              {"plasma", Shell::plasma}};
    if (argc != 3 || !shells.contains(argv[1])) {
        std::fprintf(stderr,
                     "usage: vertavo_shell_session gnome|gnome-appindicator|plasma ENVFILE\n");
        return 2;
    }
    vertavo::testing::ShellSession session;
    const QString error = session.start(shells.at(argv[1]));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        static_cast<void>(session.stop());
        return 1;
    }
    const QProcessEnvironment env = session.environment();
    QByteArray text;
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("XDG_")) || key.startsWith(QLatin1String("DBUS_")) ||
            key.startsWith(QLatin1String("KDE_")) || key == QLatin1String("HOME") ||
            key == QLatin1String("DISPLAY") || key == QLatin1String("WAYLAND_DISPLAY") ||
            key == QLatin1String("XAUTHORITY") || key == QLatin1String("NO_AT_BRIDGE")) {
            text += "export " + key.toLocal8Bit() + '=' + quoted(env.value(key)) + '\n';
        }
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        static_cast<void>(session.stop());
        return 1;
    }
    file.close();

    if (::pipe(signalPipe) != 0) {
        return 1;
    }
    ::signal(SIGTERM, onSignal);
    ::signal(SIGINT, onSignal);
    QSocketNotifier signalled(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    app.exec();

    const QString problem = session.stop();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
