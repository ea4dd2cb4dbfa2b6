// Opening at login through the XDG autostart entry, on temporary config folders.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using testing::ScopedEnv;

// A file that can't be opened reads as an empty string, the same as an empty file, so a missing
// entry makes the content checks below fail with an ordinary mismatch.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes the missing parent folders first, because QFile creates a file but not its folder. It
// returns void since ASSERT_TRUE can be used only in such functions. The data reaches the disk
// when the file object closes at the end of the function.
void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Reads an Exec value back into its arguments the way a desktop does: the string escapes
// first, then the quoting rule, then the doubled percent signs.
QStringList decodeExec(const QString& value) {
    // First pass: undoes the string escapes over the whole value, before any quoting is looked at.
    // The order matters for backslashes: four in the file become two here and one in the quoting
    // pass.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            // A character without a meaning of its own stands for itself, so a doubled backslash
            // gives one backslash.
            unescaped += next == QLatin1Char('s')   ? QChar(' ')
                         : next == QLatin1Char('n') ? QChar('\n')
                         : next == QLatin1Char('t') ? QChar('\t')
                                                    : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tells an argument that is present but empty from no argument at all; the text in `current`
    // is empty in both cases.
    bool any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the argument.
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            // Setting `any` at the opening quote makes a bare pair of quotes count as one empty
            // argument.
            inQuotes = any = true;
        } else if (c == QLatin1Char(' ')) {
            // Without this check, two spaces in a row would add an empty argument.
            if (any) {
                arguments << current;
            }
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no space after it to end it, so it is added here.
    if (any) {
        arguments << current;
    }
    for (QString& argument : arguments) {
        // Runs last, on finished arguments. For example, `100%%/%%f` turns back into `100%/%f`.
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return arguments;
}

// Gives the raw, still encoded text of the first Exec line, whichever group it stands in, or an
// empty string if there is none.
QString execValue(const QString& entry) {
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec="))) {
            // Skips the five characters of `Exec=`.
            return line.mid(5);
        }
    }
    return {};
}

// Points the home, user config and system config folders into a temporary folder, so the tests do
// not touch the real autostart entries. `dir` has to stay the first member, because the
// initialisers after it build their paths from it.
class AutostartTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    ScopedEnv home{"HOME", dir.filePath(QStringLiteral("home")).toUtf8()};
    ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("etc-xdg")).toUtf8()};
    // Just a path: neither the file nor its folders exist when a test starts, so registering has
    // to create them.
    const QString entry = dir.filePath(QStringLiteral("config/autostart/vertavo.desktop"));
    const QString systemEntry = dir.filePath(QStringLiteral("etc-xdg/autostart/vertavo.desktop"));
};

TEST_F(AutostartTest, RegisterWritesAnEntryThatStartsTheProgramAndUnregisterRemovesIt) {
    XdgAutostartLoginItem item(QStringLiteral("/usr/bin/vertavo"));
    // The path is worked out from the environment that the fixture has set, not from the item.
    EXPECT_EQ(XdgAutostartLoginItem::userEntryPath(), entry);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    // An empty optional means success; a failure carries an error text instead.
    EXPECT_EQ(item.registerItem(), std::nullopt);
    const QString contents = readFile(entry);
    EXPECT_TRUE(contents.startsWith(QLatin1String("[Desktop Entry]\n")));
    // The line breaks around the key make this match a whole line, not the tail of a longer key.
    EXPECT_TRUE(contents.contains(QLatin1String("\nType=Application\n")));
    EXPECT_EQ(execValue(contents), QStringLiteral("/usr/bin/vertavo"));
    EXPECT_TRUE(contents.contains(QLatin1String("\nIcon=org.vertavo.Vertavo\n")))
        << "the installed hicolor icon";
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(item.registerItem(), std::nullopt) << "registering twice is fine";

    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(item.unregisterItem(), std::nullopt) << "nothing to remove is no error";
}

TEST_F(AutostartTest, ProgramPathsSurviveTheExecQuotingRules) {
    // Spaces, quotes, shell characters, backslashes, percent signs and non-ASCII letters each need
    // different treatment in an Exec value. All of them must come back as one argument equal to
    // the path.
    const QString paths[] = {
        QStringLiteral("/opt/My Apps/vertavo"),    QStringLiteral("/opt/it's/vertavo"),
        QStringLiteral("/opt/$HOME/`id`/vertavo"), QStringLiteral("/opt/back\\slash/vertavo"),
        QStringLiteral("/opt/100%/%f/vertavo"),    QStringLiteral("/opt/\"q\";&|<>~*?#()/v"),
        QStringLiteral("/opt/ünïcödé/vertavo"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        XdgAutostartLoginItem item(path);
        ASSERT_EQ(item.registerItem(), std::nullopt);
        const QString value = execValue(readFile(entry));
        EXPECT_EQ(decodeExec(value), QStringList{path});
        // Looks for a single percent sign followed by another character, which a desktop would
        // take as a field code. `/%f` matches, while `/%%f` does not, since each of its percent
        // signs has another one beside it.
        EXPECT_FALSE(value.contains(QRegularExpression(QStringLiteral("(^|[^%])%[^%]"))))
            << "no field code: " << value.toStdString();
    }
}

TEST_F(AutostartTest, UnsafeProgramPathsAreRefusedAndNothingIsWritten) {
    // A relative path, a line break that would add a key line of its own to the entry, and a tab.
    for (const QString& path :
         {QStringLiteral("vertavo"), QStringLiteral("/opt/a\nX-Evil=1/vertavo"),
          QStringLiteral("/opt/tab\there")}) {
        SCOPED_TRACE(path.toStdString());
        XdgAutostartLoginItem item(path);
        const auto error = item.registerItem();
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("not a plain absolute path"), std::string::npos) << *error;
        // The refusal has to come before the file is created, not after part of it was written.
        EXPECT_FALSE(QFile::exists(entry));
    }
}

TEST_F(AutostartTest, HiddenOrSwitchedOffEntriesDoNotCount) {
    XdgAutostartLoginItem item(QStringLiteral("/usr/bin/vertavo"));
    // A key counts with spaces around the equals sign, but not in another group or in a comment
    // line.
    const struct {
        QByteArray contents;
        LoginItemStatus status;
    } cases[] = {
        {"[Desktop Entry]\nExec=vertavo\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=vertavo\nHidden = true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=vertavo\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=vertavo\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=vertavo\n[Desktop Action x]\nHidden=true\n",
         LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=vertavo\n#Hidden=true\n", LoginItemStatus::enabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents.toStdString());
        // One item serves all cases, so `status()` has to read the file again on each call.
        writeFile(entry, c.contents);
        EXPECT_EQ(item.status(), c.status);
    }
    // Registering again replaces a hidden entry.
    writeFile(entry, "[Desktop Entry]\nHidden=true\n");
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST_F(AutostartTest, AnEntryInstalledForAllUsersIsHiddenRatherThanLeftActive) {
    writeFile(systemEntry, "[Desktop Entry]\nType=Application\nExec=vertavo\n");
    XdgAutostartLoginItem item(QStringLiteral("/usr/bin/vertavo"));
    // There is no user entry yet: the entry in the system folder alone is enough to count as
    // enabled.
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    // A user entry takes precedence over a system entry of the same file name, so a hidden one in
    // the user folder switches the shared one off without touching it.
    ASSERT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_TRUE(readFile(entry).contains(QLatin1String("\nHidden=true\n")));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(QFile::exists(systemEntry)) << "the shared entry is not ours to delete";
    // Registering has to replace the hiding entry, or the login item would stay off.
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

// Whatever runs at login is the user's alone to change: under umask 000 the entry is still
// 0644 and every folder made for it 0700.
TEST_F(AutostartTest, TheEntryAndItsNewFoldersIgnoreTheUmask) {
    // Keeps the permission bits plus setuid, setgid and sticky. A path that can't be read gives
    // 07777, which equals neither 0644 nor 0700, so a missing file fails the comparison.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777)
                                                                       : 07777U;
    };
    // Neither `new` nor `config` exists, so the modes of nested new folders are tested too.
    const QString config = dir.filePath(QStringLiteral("new/config"));
    ScopedEnv deeper("XDG_CONFIG_HOME", config.toUtf8());
    // The umask belongs to the whole process. Results are therefore only collected until it is put
    // back; an ASSERT in between could leave the test with the umask still at 0.
    const mode_t before = ::umask(0);
    XdgAutostartLoginItem item(QStringLiteral("/usr/bin/vertavo"));
    const QString written = config + QStringLiteral("/autostart/vertavo.desktop");
    const auto registered = item.registerItem();
    // Read now, because unregistering writes a different entry to the same path.
    const mode_t entryMode = mode(written);
    // With a shared entry present, unregistering writes a hiding entry instead of just deleting,
    // and that file's mode is checked as well.
    writeFile(systemEntry, "[Desktop Entry]\nType=Application\nExec=vertavo\n");
    const auto hidden = item.unregisterItem();
    ::umask(before);

    ASSERT_EQ(registered, std::nullopt);
    ASSERT_EQ(hidden, std::nullopt);
    EXPECT_EQ(entryMode, 0644U);
    EXPECT_EQ(mode(written), 0644U) << "the entry that hides the shared one";
    EXPECT_EQ(mode(config + QStringLiteral("/autostart")), 0700U);
    EXPECT_EQ(mode(config), 0700U);
    EXPECT_EQ(mode(dir.filePath(QStringLiteral("new"))), 0700U);
}

// The entry is read at every start: a FIFO in its place must not hold the start up.
TEST_F(AutostartTest, AFifoInTheEntrysPlaceIsNoEntry) {
    QDir().mkpath(QFileInfo(entry).absolutePath());
    // Opening a FIFO for reading normally blocks until something opens it for writing, and here
    // nothing does. A plain open in `status()` would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    const XdgAutostartLoginItem item(QStringLiteral("/usr/bin/vertavo"));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST_F(AutostartTest, ARelativeConfigHomeIsIgnored) {
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    // The XDG rules accept absolute paths only, so the default `.config` under HOME is used.
    EXPECT_EQ(XdgAutostartLoginItem::userEntryPath(),
              dir.filePath(QStringLiteral("home/.config/autostart/vertavo.desktop")));
}

TEST_F(AutostartTest, AFolderThatCannotBeWrittenGivesAnErrorText) {
    // A plain file where the autostart folder should be.
    writeFile(dir.filePath(QStringLiteral("config/autostart")), "not a folder");
    XdgAutostartLoginItem item(QStringLiteral("/usr/bin/vertavo"));
    const auto error = item.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("autostart"), std::string::npos) << *error;
    // The entry's path now leads through a plain file, which counts as no entry.
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

}  // namespace
}  // namespace vertavo
