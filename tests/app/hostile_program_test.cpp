// The real vertavo program where the machine works against it: a full disk under the data
// file, FIFOs where files belong, no working instance channel, and another user listening on
// our socket path first.
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/desktop_session.h"
#include "app/program_files.h"
#include "app/vertavo_process.h"
#include "support/foreign_user.h"
#include "support/tiny_tmpfs.h"

namespace vertavo::testing {
namespace {

const QString kBusName = QStringLiteral("org.vertavo.Vertavo");
const QString kNotAnswering =
    QStringLiteral("vertavo: Vertavo is already running but does not answer.");

class HostileProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString error = desktop.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // Launches the instance and waits until it answers on the command line.
    void launchAndWaitForStatus(const QProcessEnvironment& extra = {}) {
        const QString error = app.launch(extra);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(app.waitForStatus([](const QJsonObject&) { return true; }, 20000))
            << "the instance never answered --status; it printed: " << app.output().toStdString();
    }

    // Launches the instance with no way to reach it, and waits for its start-up save.
    void launchUnreachable(const QProcessEnvironment& extra) {
        const QString error = app.launch(extra);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(pollUntil([&] { return QFile::exists(desktop.dataFile()); }, 20000))
            << "the instance never saved; it printed: " << app.output().toStdString();
        ASSERT_TRUE(app.running()) << app.output().toStdString();
    }

    // No session bus, and XDG_RUNTIME_DIR as given.
    QProcessEnvironment withoutBus(const QString& runtime) const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + desktop.scratchPath(QStringLiteral("no-bus")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return env;
    }

    DesktopSession desktop;
    VertavoProcess app{desktop};
};

// The start-up save meets a full disk: data.json keeps every byte, the failure shows on the
// command line, and the next launch (with room again) still has the history.
TEST_F(HostileProgramTest, AFullDiskKeepsTheDataFileAndSaysSo) {
    QDir().mkpath(desktop.dataFolder());
    const TinyTmpfs disk(desktop.dataFolder());
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.error().toStdString();
    }
    QJsonObject stored = dataFileObject(QJsonObject(), /*onboardingComplete=*/true,
                                        /*monitoringEnabled=*/false);
    stored.insert(QStringLiteral("days"),
                  QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("2026-12-30")},
                                         {QStringLiteral("goodSeconds"), 600.0},
                                         {QStringLiteral("slouchSeconds"), 120.0},
                                         {QStringLiteral("nudges"), 2}}});
    ASSERT_TRUE(writeJsonFile(desktop.dataFile(), stored));
    const QByteArray before = readFile(desktop.dataFile());
    ASSERT_TRUE(disk.fill());

    launchAndWaitForStatus();
    const auto status = app.waitForStatus(
        [](const QJsonObject& s) { return s.value(QStringLiteral("storageError")).isString(); },
        10000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->value(QStringLiteral("storageError"))
                    .toString()
                    .startsWith(QStringLiteral("Could not save settings or history: ")))
        << status->value(QStringLiteral("storageError")).toString().toStdString();
    EXPECT_EQ(readFile(desktop.dataFile()), before);
    ASSERT_TRUE(app.command({QStringLiteral("--quit")}).succeeded());
    ASSERT_TRUE(app.waitForExit(15000));
    EXPECT_EQ(readFile(desktop.dataFile()), before) << "nor at the end";

    ASSERT_TRUE(QFile::remove(QDir(disk.path()).filePath(QStringLiteral("filler"))));
    VertavoProcess again{desktop};
    ASSERT_TRUE(again.launch().isEmpty());
    const auto next = again.waitForStatus([](const QJsonObject&) { return true; }, 20000);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value(QStringLiteral("onboardingComplete")), QJsonValue(true));
    EXPECT_TRUE(next->value(QStringLiteral("storageError")).isNull());
    EXPECT_EQ(historyTotals(*readJsonFile(desktop.dataFile())).goodSeconds, 600.0);
}

// A FIFO as data.json neither blocks the start nor is replaced: the instance answers, says
// saving is off, and quits when told.
TEST_F(HostileProgramTest, AFifoAsTheDataFileDoesNotHangTheStart) {
    QDir().mkpath(desktop.dataFolder());
    ASSERT_EQ(::mkfifo(QFile::encodeName(desktop.dataFile()).constData(), 0600), 0);
    launchAndWaitForStatus();
    const auto status = app.status();
    ASSERT_TRUE(status);
    EXPECT_EQ(
        status->value(QStringLiteral("storageError")).toString(),
        QStringLiteral("Saved data could not be read or backed up. History saving is disabled."));
    const CommandResult quit = app.command({QStringLiteral("--quit")});
    EXPECT_TRUE(quit.succeeded()) << quit.describe();
    EXPECT_TRUE(app.waitForExit(15000));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(desktop.dataFile()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it was";
}

// A FIFO as the camera file ends the start at once with one line, and nothing holds the name.
TEST_F(HostileProgramTest, AFifoAsTheCameraFileEndsTheStartWithOneLine) {
    const QString fifo = desktop.scratchPath(QStringLiteral("camera.avi"));
    QDir().mkpath(QFileInfo(fifo).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcessEnvironment camera;
    camera.insert(QStringLiteral("VERTAVO_CAMERA"), fifo);
    const CommandResult result = app.command({}, 15000, camera);
    ASSERT_TRUE(result.finished) << "the start hangs on the FIFO";
    EXPECT_EQ(result.exitCode, 2) << result.describe();
    EXPECT_EQ(result.err.trimmed(),
              QStringLiteral("vertavo: VERTAVO_CAMERA: Cannot read %1: it is neither a regular "
                             "file nor a folder.")
                  .arg(fifo));
    EXPECT_FALSE(desktop.bus().interface()->isServiceRegistered(kBusName).value());
}

// Without a bus and with no usable runtime folder a second start still finds the first (by
// the data file's lock) and leaves, instead of running beside it on the same file.
TEST_F(HostileProgramTest, WithoutAnyChannelASecondStartStillLeaves) {
    struct Case {
        const char* name;
        QString runtime;
    };
    // (A read-only folder stops no root, who runs these tests: a file in its place stops all.)
    const QString aFile = desktop.scratchPath(QStringLiteral("file-run"));
    ASSERT_TRUE(writeFile(aFile, "not a folder"));
    const QString folderInTheWay = desktop.scratchPath(QStringLiteral("folder-run"));
    QDir().mkpath(folderInTheWay + QStringLiteral("/org.vertavo.Vertavo.socket"));
    const std::vector<Case> cases = {
        {"unset", QString()},
        {"a file", aFile},
        {"a folder at the socket path", folderInTheWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(desktop.dataFile());
        const QProcessEnvironment env = withoutBus(c.runtime);
        VertavoProcess first{desktop};
        ASSERT_TRUE(first.launch(env).isEmpty());
        ASSERT_TRUE(pollUntil([&] { return QFile::exists(desktop.dataFile()); }, 20000))
            << first.output().toStdString();

        const CommandResult second = first.command({}, 15000, env);
        ASSERT_TRUE(second.finished) << "the second instance stayed";
        EXPECT_EQ(second.exitCode, 1) << second.describe();
        // Qt may warn about the runtime folder first.
        EXPECT_TRUE(second.err.trimmed().endsWith(kNotAnswering)) << second.describe();
        EXPECT_TRUE(first.running());
        first.signal(SIGTERM);
        EXPECT_TRUE(first.waitForExit(15000));
    }
}

// Another user listening first on our socket path, in a runtime folder that is shared (1777)
// or that it owns, hears nothing from us and cannot speak for us: our start runs (the folder
// is refused), and --status does not print the other user's answer.
TEST_F(HostileProgramTest, AnotherUsersSocketIsNeitherObeyedNorBelieved) {
    if (const QString why = ForeignUser::unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    for (const Case& c :
         {Case{"shared", 01777, ::geteuid()}, Case{"another user's", 0755, ForeignUser::kUid}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(desktop.dataFile());
        // Beside the desktop's private folders, where the other user can get through.
        QTemporaryDir above;
        ASSERT_EQ(::chmod(QFile::encodeName(above.path()).constData(), 0711), 0);
        const QString runtime = above.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        const QByteArray folder = QFile::encodeName(runtime);
        ASSERT_EQ(::chmod(folder.constData(), c.mode), 0);
        ASSERT_EQ(::chown(folder.constData(), c.owner, static_cast<gid_t>(-1)), 0);
        ForeignUser other(QStringLiteral(VERTAVO_FOREIGN_SOCKET));
        const QString path = runtime + QStringLiteral("/org.vertavo.Vertavo.socket");
        const QString listening = other.listen(path, QStringLiteral("{\"state\":\"squatter\"}"));
        ASSERT_TRUE(listening.isEmpty()) << listening.toStdString();

        const QProcessEnvironment env = withoutBus(runtime);
        VertavoProcess ours{desktop};
        ASSERT_TRUE(ours.launch(env).isEmpty());
        ASSERT_TRUE(pollUntil([&] { return QFile::exists(desktop.dataFile()); }, 20000))
            << "our start left: " << ours.output().toStdString();
        EXPECT_TRUE(ours.running());

        const CommandResult status = ours.command({QStringLiteral("--status")}, 15000, env);
        EXPECT_EQ(status.exitCode, 1) << status.describe();
        EXPECT_FALSE(status.out.contains(QStringLiteral("squatter"))) << status.describe();
        EXPECT_EQ(other.heard(), QString()) << "no command reached the other user";
        EXPECT_TRUE(QFileInfo::exists(path)) << "its socket is not ours to remove";
        ours.signal(SIGTERM);
        EXPECT_TRUE(ours.waitForExit(15000));
    }
}

}  // namespace
}  // namespace vertavo::testing
