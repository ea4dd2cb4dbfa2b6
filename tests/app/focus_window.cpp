// The window a user works in, for the tests in real shells: a plain top-level window titled by
// its first argument, which the window manager places and focuses like any other.
#include <QApplication>
#include <QString>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Window"));
    // Large enough that, centred as window managers place it, it reaches under the island.
    window.resize(1100, 700);
    window.show();
    return QApplication::exec();
}
