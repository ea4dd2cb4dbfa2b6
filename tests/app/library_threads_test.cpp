// The threads of the real programs on each BLAS the machine may have: the machine's own choice,
// OpenBLAS's pthread and OpenMP builds and the reference BLAS, each chosen with LD_LIBRARY_PATH.
// Every thread must be one the program started or Qt's own, and have a name: a thread nobody
// named carries the program's name, as a library's worker pool does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/desktop_session.h"
#include "app/program_files.h"
#include "app/vertavo_process.h"
#include "platform/scoped_env.h"

namespace vertavo::testing {
namespace {

struct Blas {
    const char* label;
    // Folders under the system's library folder, in LD_LIBRARY_PATH; none: the machine's own.
    std::vector<const char*> folders;
};

void PrintTo(const Blas& blas, std::ostream* out) {
    *out << blas.label;
}

struct Thread {
    qint64 id = 0;
    QString name;
};

std::vector<Thread> threadsOf(qint64 pid) {
    std::vector<Thread> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) {
            threads.push_back({task.toLongLong(), QString::fromUtf8(comm.readAll()).trimmed()});
        }
    }
    return threads;
}

std::string describe(const std::vector<Thread>& threads) {
    std::string text;
    for (const Thread& thread : threads) {
        text += "\n  " + std::to_string(thread.id) + " " + thread.name.toStdString();
    }
    return text;
}

std::multiset<QString> namesOf(const std::vector<Thread>& threads) {
    std::multiset<QString> names;
    for (const Thread& thread : threads) {
        names.insert(thread.name);
    }
    return names;
}

// Checks that the main thread carries the program's name, every other thread a name of its own
// from `allowed`, and each name in `once` is held by at most one thread.
void expectOnlyNamedThreads(qint64 pid, const std::vector<Thread>& threads, const QString& program,
                            const std::set<QString>& allowed, const std::set<QString>& once) {
    std::vector<Thread> mains;
    std::vector<Thread> unnamed;
    std::vector<Thread> unexpected;
    for (const Thread& thread : threads) {
        if (thread.id == pid) {
            mains.push_back(thread);
        } else if (thread.name == program) {
            unnamed.push_back(thread);
        } else if (allowed.count(thread.name) == 0) {
            unexpected.push_back(thread);
        }
    }
    const std::string all = describe(threads);
    ASSERT_EQ(mains.size(), 1U) << all;
    EXPECT_EQ(mains.front().name, program) << all;
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " threads have no name of their own:" << all;
    EXPECT_TRUE(unexpected.empty())
        << "threads the program does not expect:" << describe(unexpected);
    const std::multiset<QString> names = namesOf(threads);
    for (const QString& name : once) {
        EXPECT_LE(names.count(name), 1U) << name.toStdString() << ":" << all;
    }
}

class LibraryThreadsTest : public ::testing::TestWithParam<Blas> {
  protected:
    void SetUp() override {
        const QString system = QStringLiteral(VERTAVO_SYSTEM_LIBRARY_DIR);
        QStringList paths;
        for (const char* folder : GetParam().folders) {
            const QString path = system + QLatin1Char('/') + QLatin1String(folder);
            if (!QDir(path).exists()) {
                GTEST_SKIP() << path.toStdString() << " is absent: that BLAS is not installed";
            }
            paths << path;
        }
        extra.insert(QStringLiteral("LD_LIBRARY_PATH"), paths.join(QLatin1Char(':')));
        blasFolder = paths.value(0);
    }

    // Whether the process mapped its BLAS from the folder chosen (the machine's own: any).
    [[nodiscard]] bool mapsChosenBlas(qint64 pid) const {
        if (blasFolder.isEmpty()) {
            return true;
        }
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly) &&
               maps.readAll().contains((blasFolder + QStringLiteral("/libblas.so")).toUtf8());
    }

    // Starts the program on `desktop`, set up, with monitoring on or off, and waits until it
    // answers; returns an error text.
    QString startProgram(DesktopSession& desktop, VertavoProcess& app, bool monitoring,
                         const QProcessEnvironment& camera = {}) {
        QString error = desktop.start();
        if (!error.isEmpty()) {
            return error;
        }
        if (!writeJsonFile(desktop.dataFile(), dataFileObject(QJsonObject(), true, monitoring))) {
            return QStringLiteral("cannot write the data file");
        }
        QProcessEnvironment env = extra;
        for (const QString& key : camera.keys()) {
            env.insert(key, camera.value(key));
        }
        error = app.launch(env);
        if (error.isEmpty() && !app.waitForStatus([](const QJsonObject&) { return true; }, 20000)) {
            error = QStringLiteral("the program never answered: ") + app.output();
        }
        if (error.isEmpty() && !mapsChosenBlas(app.pid())) {
            error = QStringLiteral("the program did not load ") + blasFolder;
        }
        return error;
    }

    // The threads each program instance runs once, and with Qt's pool all it may run.
    const std::set<QString> once = {QStringLiteral("vertavo.camera"),
                                    QStringLiteral("QDBusConnection"),
                                    QStringLiteral("QXcbEventQueue")};
    const std::set<QString> allowed = [this] {
        std::set<QString> names = once;
        names.insert(QStringLiteral("Thread (pooled)"));  // Qt's own pool names its threads
        return names;
    }();

    // The user's own limits would hide a pool; the programs must do without them.
    ScopedEnv noOpenBlasLimit{"OPENBLAS_NUM_THREADS", {}, true};
    ScopedEnv noOpenMpLimit{"OMP_NUM_THREADS", {}, true};
    ScopedEnv noGotoLimit{"GOTO_NUM_THREADS", {}, true};
    QProcessEnvironment extra;
    QString blasFolder;
};

TEST_P(LibraryThreadsTest, TheProgramAtRestRunsOnlyItsOwnAndQtsNamedThreads) {
    DesktopSession desktop;
    VertavoProcess app(desktop);
    const QString error = startProgram(desktop, app, false);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // Started: the camera queue, Qt's bus thread and its X event reader are there.
    std::vector<Thread> threads;
    EXPECT_TRUE(pollUntil(
        [&] {
            threads = threadsOf(app.pid());
            const std::multiset<QString> names = namesOf(threads);
            return std::all_of(once.begin(), once.end(),
                               [&](const QString& name) { return names.count(name) > 0; });
        },
        10000))
        << describe(threads);
    expectOnlyNamedThreads(app.pid(), threads, QStringLiteral("vertavo"), allowed, once);
}

// Frames reach the detector on the camera queue: whatever it calls into (OpenCV, BLAS, OpenMP)
// starts no pool there either.
TEST_P(LibraryThreadsTest, TheProgramMonitoringAFileCameraRunsOnlyNamedThreads) {
    DesktopSession desktop;
    VertavoProcess app(desktop);
    QProcessEnvironment camera;
    camera.insert(QStringLiteral("VERTAVO_CAMERA"), desktop.scratchPath(QStringLiteral("frames")));
    camera.insert(QStringLiteral("VERTAVO_CAMERA_FPS"), QStringLiteral("4"));
    ASSERT_TRUE(writeGreyFrames(desktop.scratchPath(QStringLiteral("frames")), 120));
    const QString error = startProgram(desktop, app, true, camera);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // Nobody in the picture: the detector has looked at frames.
    const auto looked = app.waitForStatus(
        [](const QJsonObject& s) { return s.value(QStringLiteral("state")) == "noPerson"; }, 30000);
    ASSERT_TRUE(looked && looked->value(QStringLiteral("state")) == "noPerson")
        << app.output().toStdString();
    expectOnlyNamedThreads(app.pid(), threadsOf(app.pid()), QStringLiteral("vertavo"), allowed,
                           once);
}

// The ratio form reads its file before it prints anything; a pipe in its place holds the tool
// there, its libraries loaded, until the test writes the readings.
TEST_P(LibraryThreadsTest, TheReplayToolRunsOnlyItsMainThread) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray fifo = folder.filePath(QStringLiteral("ratios")).toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0) << std::strerror(errno);

    QProcess replay;
    dieWithParent(replay);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys()) {
        env.insert(key, extra.value(key));
    }
    replay.setProcessEnvironment(env);
    replay.start(QStringLiteral(VERTAVO_REPLAY_BINARY),
                 {QStringLiteral("--ratios"), QString::fromLocal8Bit(fifo)});
    ASSERT_TRUE(replay.waitForStarted(10000)) << replay.errorString().toStdString();

    // Opening the writing end succeeds once the tool holds the reading end.
    int writer = -1;
    ASSERT_TRUE(pollUntil(
        [&] {
            writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        },
        20000, 20))
        << "the tool never opened its input: " << replay.readAllStandardError().toStdString();
    const qint64 pid = replay.processId();
    EXPECT_TRUE(mapsChosenBlas(pid)) << "the tool did not load " << blasFolder.toStdString();
    expectOnlyNamedThreads(pid, threadsOf(pid), QStringLiteral("vertavo-replay"), {}, {});

    const std::string readings = "0 1.0\n0.5 1.0\n";
    EXPECT_EQ(::write(writer, readings.data(), readings.size()),
              static_cast<ssize_t>(readings.size()));
    ::close(writer);
    ASSERT_TRUE(replay.waitForFinished(20000));
    EXPECT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
    EXPECT_TRUE(replay.readAllStandardOutput().contains("\"readings\":2"));
}

INSTANTIATE_TEST_SUITE_P(EachBlas, LibraryThreadsTest,
                         ::testing::Values(Blas{"machine_default", {}},
                                           Blas{"openblas_pthread", {"openblas-pthread"}},
                                           Blas{"openblas_openmp", {"openblas-openmp"}},
                                           Blas{"reference", {"blas", "lapack"}}),
                         [](const ::testing::TestParamInfo<Blas>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vertavo::testing
