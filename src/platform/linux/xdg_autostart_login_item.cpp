#include "platform/linux/xdg_autostart_login_item.h"

#include <sys/stat.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include "core/app_identity.h"

namespace vertavo {

namespace {

const QString kEntryName = QStringLiteral("autostart/vertavo.desktop");

// Whether an entry file makes the desktop start the program: it must exist and be neither
// Hidden=true nor switched off by the session's own key.
bool entryEnabled(const QString& path) {
    // A FIFO or a device in the entry's place is no entry, and is never waited on.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inMainGroup = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true")) {
            return false;
        }
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) {
            return false;
        }
    }
    return true;
}

// Creates `dir` and every missing folder above it owner-only, whatever the umask: what lies in
// an autostart folder runs at the next login, so no one else may put it there.
bool makePrivatePath(const QString& dir) {
    if (QFileInfo(dir).isDir()) {
        return true;
    }
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent != dir && !makePrivatePath(parent)) {
        return false;
    }
    const QByteArray name = QFile::encodeName(dir);
    return (::mkdir(name.constData(), S_IRWXU) == 0 || errno == EEXIST) && QFileInfo(dir).isDir();
}

std::optional<std::string> writeEntry(const QString& path, const QByteArray& contents) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!makePrivatePath(dir)) {
        return QStringLiteral("Could not create the folder %1.").arg(dir).toStdString();
    }
    // Readable by all as desktop entries are, writable by the owner alone: the umask decides
    // neither.
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(mode) ||
        file.write(contents) != contents.size() || !file.commit()) {
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString()).toStdString();
    }
    return std::nullopt;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString program) : program_(std::move(program)) {
    // applicationFilePath() needs an application object. Without one the path stays empty, and
    // registerItem() reports an error instead of writing an entry.
    if (program_.isEmpty() && QCoreApplication::instance() != nullptr) {
        program_ = QCoreApplication::applicationFilePath();
    }
}

QString XdgAutostartLoginItem::userEntryPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QLatin1Char('/') + kEntryName;
}

QStringList XdgAutostartLoginItem::systemEntryPaths() {
    QStringList dirs;
    for (const QString& dir :
         qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative folders are dropped: "/a:b:/c" gives entries under /a and /c, in that order. If
        // nothing is left, the default below applies.
        if (QDir::isAbsolutePath(dir)) {
            dirs << dir;
        }
    }
    if (dirs.isEmpty()) {
        dirs << QStringLiteral("/etc/xdg");
    }
    QStringList paths;
    for (const QString& dir : dirs) {
        paths << dir + QLatin1Char('/') + kEntryName;
    }
    return paths;
}

LoginItemStatus XdgAutostartLoginItem::status() const {
    // The user's entry overrides one installed for all users.
    const QString user = userEntryPath();
    // Existence alone settles which file applies: a hidden user entry ends the search, even if a
    // shared entry is enabled. The Exec line is not compared with program_.
    if (QFileInfo::exists(user)) {
        return entryEnabled(user) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
    }
    for (const QString& path : systemEntryPaths()) {
        if (QFileInfo::exists(path)) {
            return entryEnabled(path) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
        }
    }
    return LoginItemStatus::notRegistered;
}

std::optional<QString> XdgAutostartLoginItem::execArgument(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    for (const QChar c : path) {
        // A line break in the path would end the Exec line and let the rest be read as further
        // keys.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return std::nullopt;
        }
    }
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : path) {
        needsQuotes = needsQuotes || reserved.contains(c);
    }
    // Quoting comes first and the doubling of backslashes last, so that the backslashes added here
    // are doubled as well. The path /opt/a $b/v becomes "/opt/a \$b/v" and finally "/opt/a
    // \\$b/v", quotes included; a single backslash in the path ends up as four.
    QString argument;
    if (needsQuotes) {
        argument += QLatin1Char('"');
        for (const QChar c : path) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\')) {
                argument += QLatin1Char('\\');
            }
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        // A percent sign alone does not call for quotes: /opt/50%/v stays unquoted and becomes
        // /opt/50%%/v.
        argument = path;
    }
    // A literal percent sign is written twice (a single one starts a field code).
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The Exec value is a string value, whose own escape rule doubles every backslash.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return argument;
}

std::optional<std::string> XdgAutostartLoginItem::registerItem() {
    const auto exec = execArgument(program_);
    if (!exec) {
        return QStringLiteral(
                   "Cannot open %1 at login: the program path is not a plain absolute path.")
            .arg(program_.isEmpty() ? QStringLiteral("Vertavo") : program_)
            .toStdString();
    }
    // Both values go in with one arg() call, which substitutes in a single pass. With chained
    // calls, a path holding %2 would have that text taken for the place of the icon name.
    const QString contents = QStringLiteral(
                                 "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Vertavo\n"
                                 "Exec=%1\n"
                                 "Icon=%2\n"
                                 "Terminal=false\n"
                                 "X-GNOME-Autostart-enabled=true\n")
                                 .arg(*exec, QString::fromLatin1(kApplicationId));
    // This overwrites an existing user entry, including the hidden one unregisterItem() may have
    // left, which is how the item becomes enabled again.
    return writeEntry(userEntryPath(), contents.toUtf8());
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
    bool installedForAll = false;
    for (const QString& path : systemEntryPaths()) {
        // Existence is enough here; a shared entry that is itself switched off still leads to a
        // hidden user entry.
        installedForAll = installedForAll || QFileInfo::exists(path);
    }
    const QString user = userEntryPath();
    if (installedForAll) {
        // Removing our file would let the shared entry apply again; hide it instead.
        return writeEntry(user, QByteArrayLiteral("[Desktop Entry]\n"
                                                  "Type=Application\n"
                                                  "Name=Vertavo\n"
                                                  "Hidden=true\n"));
    }
    QFile file(user);
    // An entry that is already gone counts as success, so unregistering twice reports no error.
    if (file.exists() && !file.remove()) {
        return QStringLiteral("Could not remove %1: %2")
            .arg(user, file.errorString())
            .toStdString();
    }
    return std::nullopt;
}

}  // namespace vertavo
