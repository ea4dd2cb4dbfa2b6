/*
 * Runs LocalStore, openLocalData and DataFileLock against real files, links, pipes and a tiny
 * tmpfs. A typical test puts data.json into a known state by a save or by raw bytes, makes one
 * call, and then checks both the returned result and what is left on disk. Together the tests pin
 * a contract: a missing file means defaults, a damaged one fails the whole load unchanged, and
 * opening an unreadable file either leaves a backup or turns writes off. Several tests change
 * state of the whole process (umask, XDG_DATA_HOME, the file size limit, the SIGXFSZ action) and
 * put it back, so they must not share a process with tests running at the same time.
 */
#include "store/local_store.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "store/data_file_lock.h"
#include "store/local_data_json.h"
#include "store/opened_local_data.h"
#include "support/tiny_tmpfs.h"

namespace vertavo {
namespace {

// googletest builds a new fixture for each TEST_F, so no test sees another's files. The Orvanta
// folder is not created here: tests that load, save or lock first start without it.
class LocalStoreTest : public ::testing::Test {
  protected:
    // Must stay the first member: folder, path and store are initialised from it in order of
    // declaration, and it is destroyed after them, which removes the whole tree.
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Orvanta"));
    QString path = dir.filePath(QStringLiteral("Orvanta/data.json"));
    LocalStore store{path};

    // Plants raw bytes without going through LocalStore, so a test can hold content that save
    // would not produce. Opening with WriteOnly truncates an existing file but keeps its mode, and
    // the bytes are flushed when the QFile goes out of scope.
    void write(const QByteArray& bytes) {
        QDir().mkpath(folder);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same to the caller.
    QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Parses the file independently of the store's own loader, so a mistake made alike in writing
    // and reading still shows. Bytes that do not parse give an empty object, whose lookups find
    // nothing.
    QJsonObject savedObject() { return QJsonDocument::fromJson(read(path)).object(); }
    // Matches on the name prefix, so a backup is found whatever time stamp its name carries.
    QStringList backups() {
        return QDir(folder).entryList({QStringLiteral("data-unreadable-*")}, QDir::Files);
    }
};

// Sets most parts of the record to values unlike the defaults, so a key lost in saving shows up as
// an inequality. The calibration date ends in .25, which a double holds exactly, so shifting it to
// the stored epoch and back loses nothing.
LocalData sample() {
    LocalData data;
    data.settings.sampleInterval = 2;
    data.settings.notchAlertAppearance = NotchAlertAppearance::white;
    data.calibration = Calibration(0.61, QStringLiteral("usb-0000:00:14.0-4"), 1'700'000'000.25);
    data.onboardingComplete = true;
    data.monitoringEnabled = true;
    DailySummary day(QStringLiteral("2025-03-05"));
    day.goodSeconds = 120.5;
    day.slouchSeconds = 30.25;
    day.nudges = 3;
    data.days = {day, DailySummary(QStringLiteral("2025-03-06"))};
    return data;
}

TEST_F(LocalStoreTest, NoFileLoadsDefaultsWithoutError) {
    const LoadResult loaded = store.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded.data, LocalData());
    // Loading must not create the folder as a side effect; only saving or locking does.
    EXPECT_FALSE(QFile::exists(folder));
}

TEST_F(LocalStoreTest, SaveAndLoadRoundTrip) {
    ASSERT_EQ(store.save(sample()), std::nullopt);
    const LoadResult loaded = store.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
    EXPECT_EQ(*loaded.data, sample());
    // Compact: one line, no indentation.
    EXPECT_FALSE(read(path).contains('\n'));
}

TEST_F(LocalStoreTest, WritesEveryKeyWithItsJsonType) {
    ASSERT_EQ(store.save(sample()), std::nullopt);
    const QJsonObject root = savedObject();
    EXPECT_TRUE(root.value("settings").isObject());
    EXPECT_TRUE(root.value("onboardingComplete").isBool());
    EXPECT_TRUE(root.value("monitoringEnabled").isBool());
    const QJsonObject calibration = root.value("calibration").toObject();
    EXPECT_EQ(calibration.value("cameraID").toString(), "usb-0000:00:14.0-4");
    EXPECT_EQ(calibration.value("metricVersion").toDouble(), 3);
    // The wall time is stored less 978307200: 1700000000.25 becomes 721692800.25 in the file.
    EXPECT_DOUBLE_EQ(calibration.value("date").toDouble(), 1'700'000'000.25 - 978'307'200.0);
    const QJsonArray days = root.value("days").toArray();
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days.at(0).toObject().value("id").toString(), "2025-03-05");
    EXPECT_EQ(days.at(0).toObject().value("nudges").toDouble(), 3);
    EXPECT_TRUE(read(path).contains("\"nudges\":3"));  // an integer, not 3.0
}

TEST_F(LocalStoreTest, TimeStampsCountFromTheReferenceDate) {
    // Covers the epoch itself, one day after it, and a wall time before it. Wall time 0 must be
    // stored as a negative number and come back as 0, so the loader may not reject or clamp
    // negative dates.
    const std::pair<WallTime, double> cases[] = {
        {978'307'200.0, 0}, {978'307'200.0 + 86'400, 86'400}, {0, -978'307'200.0}};
    for (const auto& [wall, stored] : cases) {
        LocalData data;
        data.calibration = Calibration(0.5, QStringLiteral("cam"), wall);
        ASSERT_EQ(store.save(data), std::nullopt);
        EXPECT_EQ(savedObject().value("calibration").toObject().value("date").toDouble(), stored);
        EXPECT_EQ(store.load().data->calibration->date, wall);
    }
}

// An absent calibration is left out altogether rather than written as null, though the loader
// takes null as absent too.
TEST_F(LocalStoreTest, NoCalibrationIsWrittenWithoutTheKey) {
    ASSERT_EQ(store.save(LocalData()), std::nullopt);
    EXPECT_FALSE(savedObject().contains("calibration"));
    EXPECT_EQ(store.load().data->calibration, std::nullopt);
}

TEST_F(LocalStoreTest, LenientAndOptionalKeysLoad) {
    struct Case {
        const char* json;
        LocalData expected;
    };
    LocalData twoDays;
    DailySummary later(QStringLiteral("2025-03-07"));
    later.goodSeconds = 4;
    DailySummary earlier(QStringLiteral("2025-03-01"));
    earlier.slouchSeconds = 2.5;
    earlier.nudges = 1;
    // 7 March stands before 1 March in the JSON as well, so a loader that sorted the days would
    // fail the comparison.
    twoDays.days = {later, earlier};  // file order, not sorted
    LocalData versionOne;
    versionOne.calibration = Calibration(0.5, QStringLiteral("cam"), 978'307'200.0 + 10);
    // The constructor stamps the current version, so 1 is set by hand: it is what a missing or
    // null metricVersion must load as. The stored date 10 corresponds to wall time 978307210.
    versionOne.calibration->metricVersion = 1;

    // Null counts as absent for the top-level keys and for metricVersion, and unknown keys are
    // skipped at the root and inside settings. The required fields of a calibration or a day get
    // no such leniency, as DamagedFilesFailTheWholeLoad shows.
    const Case cases[] = {
        {"{}", LocalData()},
        {R"({"onboardingComplete":null,"monitoringEnabled":null,"days":null,
             "settings":null,"calibration":null})",
         LocalData()},
        {R"({"unknown":[1,2,{"x":"y"}],"settings":{"alsoUnknown":true}})", LocalData()},
        {R"({"days":[{"id":"2025-03-07","goodSeconds":4,"slouchSeconds":0,"nudges":0},
                     {"id":"2025-03-01","goodSeconds":0,"slouchSeconds":2.5,"nudges":1}]})",
         twoDays},
        {R"({"calibration":{"baseline":0.5,"cameraID":"cam","date":10}})", versionOne},
        {R"({"calibration":{"baseline":0.5,"cameraID":"cam","date":10,"metricVersion":null}})",
         versionOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        write(c.json);
        const LoadResult loaded = store.load();
        ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
        EXPECT_EQ(*loaded.data, c.expected);
    }
}

// Both numbers are whole but too large for a 32-bit int. 4294967298 is 2^32 + 2 and would wrap to
// 2; the calibration has to load yet not be valid even for its own camera. 3e9 would wrap to a
// negative count, so nudges must stop at 2147483647 instead.
TEST_F(LocalStoreTest, IntegersBeyondIntLoadInsteadOfFailingTheFile) {
    write(R"({"calibration":{"baseline":0.5,"cameraID":"cam","date":1,"metricVersion":4294967298},
              "days":[{"id":"2025-03-05","goodSeconds":1,"slouchSeconds":0,"nudges":3e9}]})");
    const LoadResult loaded = store.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
    EXPECT_FALSE(loaded.data->calibration->isValid(QStringLiteral("cam")));
    EXPECT_EQ(loaded.data->days.at(0).nudges, std::numeric_limits<int>::max());
}

// Saving has to keep the version that was loaded. Were it stamped with the current one, an
// outdated calibration would pass isValid after a single load and save.
TEST_F(LocalStoreTest, VersionOneCalibrationIsWrittenBackAsVersionOne) {
    write(R"({"calibration":{"baseline":0.5,"cameraID":"cam","date":10}})");
    const LocalData data = *store.load().data;
    EXPECT_FALSE(data.calibration->isValid(QStringLiteral("cam")));
    ASSERT_EQ(store.save(data), std::nullopt);
    EXPECT_EQ(savedObject().value("calibration").toObject().value("metricVersion").toDouble(), 1);
}

TEST_F(LocalStoreTest, DamagedFilesFailTheWholeLoad) {
    // The cases run from text that is not one JSON object (empty, cut short, wrong root, trailing
    // content), through wrong types, nulls and missing required fields, to a byte that is not
    // valid UTF-8. In the case with two days the first is good and only the second has a numeric
    // id: the load must still fail rather than return the good day alone.
    const char* cases[] = {
        "",
        "   ",
        "not json",
        "{\"days\":[]",
        "[]",
        "42",
        "{} {}",
        R"({"settings":{"soundEnabled":"yes"}})",
        R"({"settings":[]})",
        R"({"calibration":{"baseline":0.5,"cameraID":"cam"}})",
        R"({"calibration":{"baseline":0.5,"cameraID":"cam","date":null}})",
        R"({"calibration":{"baseline":"0.5","cameraID":"cam","date":1}})",
        R"({"calibration":{"baseline":0.5,"cameraID":7,"date":1}})",
        R"({"calibration":{"baseline":0.5,"cameraID":"cam","date":1,"metricVersion":2.5}})",
        R"({"calibration":{"baseline":0.5,"cameraID":"cam","date":1,"metricVersion":"2"}})",
        R"({"calibration":true})",
        R"({"onboardingComplete":"true"})",
        R"({"monitoringEnabled":1})",
        R"({"days":{}})",
        R"({"days":[null]})",
        R"({"days":[{"id":"2025-03-05","goodSeconds":1,"slouchSeconds":0,"nudges":"3"}]})",
        R"({"days":[{"id":"2025-03-05","goodSeconds":1,"slouchSeconds":0,"nudges":2.5}]})",
        R"({"days":[{"id":"2025-03-05","goodSeconds":1,"slouchSeconds":0}]})",
        R"({"days":[{"id":"2025-03-05","goodSeconds":1,"slouchSeconds":null,"nudges":0}]})",
        R"({"days":[{"goodSeconds":1,"slouchSeconds":0,"nudges":0}]})",
        R"({"days":[{"id":"ok","goodSeconds":1,"slouchSeconds":0,"nudges":0},
                    {"id":5,"goodSeconds":1,"slouchSeconds":0,"nudges":0}]})",
        "{\"days\":[{\"id\":\"\xff\"}]}",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        write(json);
        const LoadResult loaded = store.load();
        EXPECT_FALSE(loaded.ok());
        EXPECT_FALSE(loaded.error.isEmpty());
        EXPECT_EQ(read(path), QByteArray(json));  // nothing on disk changes
    }
}

// The message has to give the path to the bad value, here the index of the day and the name of its
// field.
TEST_F(LocalStoreTest, ErrorsNameTheProblem) {
    write(R"({"days":[{"id":"2025-03-05","goodSeconds":1,"slouchSeconds":0,"nudges":"3"}]})");
    const QString error = store.load().error;
    EXPECT_TRUE(error.contains("days[0]")) << error.toStdString();
    EXPECT_TRUE(error.contains("nudges")) << error.toStdString();
}

// The data is read back through the target's own path. Had the save replaced the link itself with
// a file, elsewhere.json would still be missing and that load would return defaults.
TEST_F(LocalStoreTest, ADanglingLinkCountsAsNoFileAndSavingWritesItsTarget) {
    QDir().mkpath(folder);
    const QString target = dir.filePath("elsewhere.json");
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_EQ(*store.load().data, LocalData());
    ASSERT_EQ(store.save(sample()), std::nullopt);
    EXPECT_EQ(*LocalStore(target).load().data, sample());
}

// The same store object saves twice with the folder deleted in between, so the folder has to be
// checked on each save and not just once.
TEST_F(LocalStoreTest, SaveRecreatesAMissingFolder) {
    ASSERT_EQ(store.save(sample()), std::nullopt);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_EQ(store.save(sample()), std::nullopt);
    EXPECT_EQ(*store.load().data, sample());
}

// Whatever the umask or an older version left, the folder, the file and a backup end up
// readable by their owner alone.
TEST_F(LocalStoreTest, TheFolderAndItsFilesArePrivate) {
    // With a umask of 0 nothing is masked off, so narrow modes can come only from the modes the
    // code asks for. Under a umask such as 077 the checks would pass even if it asked for none.
    const mode_t before = ::umask(0);
    // Returns the permission bits together with setuid, setgid and sticky. A failed stat gives
    // 07777, which equals neither expected mode, so a missing file fails the check.
    const auto mode = [](const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? (info.st_mode & 07777)
                                                                       : 07777U;
    };
    ASSERT_EQ(store.save(sample()), std::nullopt);
    EXPECT_EQ(mode(folder), 0700U);
    EXPECT_EQ(mode(path), 0600U);

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(store.save(sample()), std::nullopt);
    EXPECT_EQ(mode(folder), 0700U) << "a wider folder is narrowed on the next save";
    EXPECT_EQ(mode(path), 0600U) << "a wider file is narrowed on the next save";

    write("not json");
    // The earlier save left the file at 0600 and rewriting it keeps that mode, so it is widened
    // again here: the backup must be 0600 even when its source is 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const OpenedLocalData opened = openLocalData(store, 1'750'000'000);
    ASSERT_FALSE(opened.writesDisabled);
    EXPECT_EQ(mode(QDir(folder).filePath("data-unreadable-1750000000.json")), 0600U);
    ::umask(before);
}

TEST_F(LocalStoreTest, SaveFailuresAreReportedAndKeepThePreviousFile) {
    // A non-finite number cannot be written as JSON: the save fails before touching the file.
    ASSERT_EQ(store.save(sample()), std::nullopt);
    const QByteArray before = read(path);
    // NaN has no JSON form. The rest of the record is good, so the error must come from this one
    // field and name it.
    LocalData broken = sample();
    broken.days[0].goodSeconds = std::numeric_limits<double>::quiet_NaN();
    const auto error = store.save(broken);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("goodSeconds")) << error->toStdString();
    EXPECT_EQ(read(path), before);

    // The folder cannot be created beneath a plain file.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(LocalStore(dir.filePath("blocker/Orvanta/data.json")).save(sample()));

    // The file itself cannot be replaced: a folder stands in its way.
    QDir().mkpath(dir.filePath("taken/data.json"));
    EXPECT_TRUE(LocalStore(dir.filePath("taken/data.json")).save(sample()));
}

// After the rename the folder is synced, so the new name survives a power cut; a new folder's
// own name is synced in its parent.
TEST_F(LocalStoreTest, SavingSyncsTheFolderOnceTheNewFileIsInPlace) {
    std::vector<QString> synced;
    std::vector<bool> inPlace;
    // The second constructor argument stands in for the folder sync and returns 0 or an errno
    // value. At each call a separate store loads the file: before the first save it did not exist,
    // so reading sample() back proves that the new file was in place before the sync.
    const LocalStore watched(path, [&](const QString& syncedFolder) {
        synced.push_back(QDir(syncedFolder).canonicalPath());
        const LoadResult now = LocalStore(path).load();
        inPlace.push_back(now.ok() && *now.data == sample());
        return 0;
    });
    ASSERT_EQ(watched.save(sample()), std::nullopt);
    // Order matters here: first the folder that holds the new file, then the parent that holds the
    // new folder's name. Canonical paths are compared so that a link in the temporary path makes
    // no difference.
    EXPECT_EQ(synced, (std::vector<QString>{QDir(folder).canonicalPath(),
                                            QDir(dir.path()).canonicalPath()}));
    EXPECT_EQ(inPlace, (std::vector<bool>{true, true}));

    synced.clear();
    ASSERT_EQ(watched.save(sample()), std::nullopt);
    // The folder already existed this time, so its parent has no new name to sync and only one
    // call is made.
    EXPECT_EQ(synced, std::vector<QString>{QDir(folder).canonicalPath()});

    // A linked data file is replaced beside its target, so the target's folder is synced.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(QDir(elsewhere).filePath("data.json"), path));
    synced.clear();
    ASSERT_EQ(watched.save(sample()), std::nullopt);
    EXPECT_EQ(synced, std::vector<QString>{QDir(elsewhere).canonicalPath()});

    // The real sync works on a folder and names the error of a missing one.
    EXPECT_EQ(LocalStore::syncFolderToDisk(folder), 0);
    EXPECT_EQ(LocalStore::syncFolderToDisk(dir.filePath("missing")), ENOENT);
}

// A folder the file system cannot sync gives no stronger guarantee to wait for: the save stands.
// A sync that fails for real (the disk) is a failed save, though the new file is in place.
TEST_F(LocalStoreTest, AFailedFolderSyncFailsTheSaveOnlyWhenItIsARealFailure) {
    struct Case {
        int error;
        bool fails;
    };
    const Case cases[] = {{EINVAL, false}, {EOPNOTSUPP, false}, {EACCES, false},
                          {EIO, true},     {ENOSPC, true},      {ENOENT, true}};
    // Defaults are on disk before each case, so finding sample() afterwards proves that the new
    // file went in even when the save reported failure. The save at the end of the loop sets this
    // up again for the next case.
    ASSERT_EQ(store.save(LocalData()), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        const LocalStore failing(path, [&](const QString&) { return c.error; });
        const std::optional<QString> error = failing.save(sample());
        EXPECT_EQ(error.has_value(), c.fails);
        if (error) {
            // The user sees this text, so it must hold both the folder and the system's wording
            // for the error.
            EXPECT_TRUE(error->contains(folder)) << error->toStdString();
            EXPECT_TRUE(error->contains(QString::fromLocal8Bit(std::strerror(c.error))))
                << error->toStdString();
        }
        EXPECT_EQ(*store.load().data, sample());
        ASSERT_EQ(store.save(LocalData()), std::nullopt);
    }
}

TEST(LocalStorePath, DefaultLocationIsInTheUsersDataFolder) {
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    EXPECT_EQ(LocalStore::defaultFilePath(), home.filePath("Orvanta/data.json"));
    // A null value means the variable was not set, so it is removed again; setting it to an empty
    // string would leave a different environment for later tests.
    if (previous.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", previous);
    }
}

// The start-up opening procedure.
TEST_F(LocalStoreTest, OpeningAGoodOrMissingFileHasNoMessage) {
    // No file exists yet, so this is a first start: defaults, no message, and saving allowed.
    OpenedLocalData opened = openLocalData(store, 1'750'000'000.7);
    EXPECT_EQ(opened.data, LocalData());
    EXPECT_EQ(opened.storageError, std::nullopt);
    EXPECT_FALSE(opened.writesDisabled);

    ASSERT_EQ(store.save(sample()), std::nullopt);
    opened = openLocalData(store, 1'750'000'000.7);
    EXPECT_EQ(opened.data, sample());
    EXPECT_EQ(opened.storageError, std::nullopt);
    EXPECT_TRUE(backups().isEmpty());
}

TEST(BackupFileName, DropsTheFraction) {
    // The fraction is cut off, not rounded: 7.999 gives 7. Two openings within the same second
    // therefore ask for the same backup name.
    EXPECT_EQ(backupFileName(1'750'000'000.7), "data-unreadable-1750000000.json");
    EXPECT_EQ(backupFileName(1'750'000'000.0), "data-unreadable-1750000000.json");
    EXPECT_EQ(backupFileName(7.999), "data-unreadable-7.json");
}

TEST_F(LocalStoreTest, OpeningAnUnreadableFileBacksItUpAndStartsFresh) {
    // Well-formed JSON that lacks cameraID and date, so a backup is also due when the text parses
    // but the content does not fit. The copy has to match byte for byte.
    const QByteArray damaged = R"({"calibration":{"baseline":0.5}})";
    write(damaged);
    const OpenedLocalData opened = openLocalData(store, 1'750'000'000.7);
    EXPECT_EQ(opened.data, LocalData());
    EXPECT_EQ(opened.storageError,
              "Saved data could not be read. A backup is kept beside data.json.");
    EXPECT_FALSE(opened.writesDisabled);
    const QString backup = QDir(folder).filePath("data-unreadable-1750000000.json");
    EXPECT_EQ(read(backup), damaged);
    EXPECT_EQ(read(path), damaged);  // copied, not moved

    // The first save replaces data.json; the backup is never touched again.
    ASSERT_EQ(store.save(sample()), std::nullopt);
    EXPECT_EQ(*store.load().data, sample());
    EXPECT_EQ(read(backup), damaged);
}

TEST_F(LocalStoreTest, AnExistingBackupIsNeverOverwrittenAndDisablesWrites) {
    write("garbage");
    // Takes the name the opening will want: 1750000000.2 drops to 1750000000.
    QFile earlier(QDir(folder).filePath("data-unreadable-1750000000.json"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier backup");
    earlier.close();

    const OpenedLocalData opened = openLocalData(store, 1'750'000'000.2);
    EXPECT_EQ(opened.data, LocalData());
    EXPECT_EQ(opened.storageError,
              "Saved data could not be read or backed up. History saving is disabled.");
    // The damaged file is now the only copy of its content, so writes go off; a later save would
    // replace it.
    EXPECT_TRUE(opened.writesDisabled);
    EXPECT_EQ(read(earlier.fileName()), "earlier backup");
    EXPECT_EQ(read(path), "garbage");
}

TEST_F(LocalStoreTest, AFileThatCannotBeReadAtAllCannotBeBackedUp) {
    QDir().mkpath(path);  // a folder where the file should be
    const OpenedLocalData opened = openLocalData(store, 1'750'000'000);
    EXPECT_TRUE(opened.writesDisabled);
    EXPECT_EQ(opened.storageError,
              "Saved data could not be read or backed up. History saving is disabled.");
}

// Gives the permission bits with setuid, setgid and sticky, or 07777 when stat fails, a value none
// of the callers expects, so a missing file cannot pass for a private one.
mode_t modeOf(const QString& file) {
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? (info.st_mode & 07777)
                                                                   : 07777U;
}

// A disk that fills up fails the save and keeps the last good file whole, on a real tmpfs.
TEST_F(LocalStoreTest, AFullDiskFailsTheSaveAndKeepsThePreviousFile) {
    // Mounted over the data folder before the first save, so the good file and the save that fails
    // are both on the small disk. Where mounting is not possible the test is skipped with the
    // reason.
    const testing::TinyTmpfs disk(folder);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.error().toStdString();
    }
    ASSERT_EQ(store.save(sample()), std::nullopt);
    const QByteArray before = read(path);
    ASSERT_TRUE(disk.fill());

    LocalData changed = sample();
    // The extra day makes the new record differ from the saved one, so unchanged bytes really mean
    // that the old file was kept.
    changed.days.emplace_back(QStringLiteral("2025-03-07"));
    const auto error = store.save(changed);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << error->toStdString();
    EXPECT_EQ(read(path), before);
    // Hidden files are listed too, so a leftover temporary file shows even if its name starts with
    // a dot. The filler entry is what used up the space.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("data.json"), QStringLiteral("filler")}))
        << "the temporary file is removed";
}

// A write cut short by the file size limit (EFBIG) fails the same way.
TEST_F(LocalStoreTest, AWriteCutShortBySizeLimitFailsTheSave) {
    ASSERT_EQ(store.save(sample()), std::nullopt);
    const QByteArray before = read(path);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {};
    struct sigaction previous {};
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG and the store can report it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limited = old;
    // Half the size of the saved file, so saving the same record again must hit the limit partway.
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again without privileges.
    limited.rlim_cur = static_cast<rlim_t>(before.size() / 2);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Only this call runs under the limit. Limit and signal action are restored before the result
    // is checked, because a failing ASSERT returns at once and would leave them in force for later
    // tests.
    const auto error = store.save(sample());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << error->toStdString();
    EXPECT_EQ(read(path), before);
}

// Nothing that is not a regular file is read (or waited on) or copied, and writes stay off,
// so whatever stands there is left alone.
TEST_F(LocalStoreTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
    struct Case {
        const char* name;
        std::function<bool(const QByteArray&)> make;
    };
    // Each kind would trouble a plain open and read: a FIFO without a writer blocks, /dev/zero has
    // no end, and a socket file cannot be opened. The device is reached through a link, so the
    // check has to look at what the link points to.
    const std::vector<Case> cases = {
        {"fifo", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"device",
         [](const QByteArray& at) { return ::symlink("/dev/zero", at.constData()) == 0; }},
        {"socket",
         [](const QByteArray& at) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // One byte less than the field is copied into a zeroed struct, so the path stays
             // terminated. Binding creates the socket file, which remains after the descriptor is
             // closed.
             std::strncpy(address.sun_path, at.constData(), sizeof(address.sun_path) - 1);
             const bool bound =
                 ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
             ::close(fd);
             return bound;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(folder);
        // Clears what the previous case made, since mkfifo, symlink and bind all fail on a name
        // that exists. For the link only the link is removed.
        QFile::remove(path);
        ASSERT_TRUE(c.make(QFile::encodeName(path)));
        const LoadResult loaded = store.load();
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error,
                  QStringLiteral("Could not read %1: it is not a regular file.").arg(path));
        const OpenedLocalData opened = openLocalData(store, 1'750'000'000);
        EXPECT_TRUE(opened.writesDisabled);
        EXPECT_EQ(opened.storageError,
                  "Saved data could not be read or backed up. History saving is disabled.");
        EXPECT_TRUE(backups().isEmpty());
        EXPECT_FALSE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    }
}

// The file is capped far above 90 days of history; a larger one is refused as damaged and
// kept aside as any damaged file is.
TEST_F(LocalStoreTest, AFileAboveTheSizeCapIsRefusedAndBackedUp) {
    QByteArray atCap = QByteArrayLiteral("{}");
    // Pads with spaces, which JSON allows after the object: 2 bytes of {} and 8388606 spaces give
    // exactly 8388608. The content is valid at any length, so size alone decides between this file
    // and the one a byte longer.
    atCap.append(QByteArray(LocalStore::maxFileBytes - atCap.size(), ' '));
    write(atCap);
    EXPECT_TRUE(store.load().ok()) << store.load().error.toStdString();

    write(atCap + ' ');
    const LoadResult loaded = store.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error, path + QStringLiteral(" is larger than 8388608 bytes."));
    const OpenedLocalData opened = openLocalData(store, 1'750'000'000);
    EXPECT_FALSE(opened.writesDisabled);
    EXPECT_EQ(opened.storageError,
              "Saved data could not be read. A backup is kept beside data.json.");
    // The backup must hold all 8388609 bytes: the cap limits what is loaded, not what is copied
    // aside.
    EXPECT_EQ(QFileInfo(QDir(folder).filePath("data-unreadable-1750000000.json")).size(),
              LocalStore::maxFileBytes + 1);
}

// Saving takes group and other access away but never adds any: a folder the user made
// read-only stays read-only.
TEST_F(LocalStoreTest, SavingNarrowsTheFolderButNeverWidensIt) {
    struct Case {
        mode_t before;
        mode_t after;
    };
    // The expected mode is the old one with the group and other bits cleared: 0555 becomes 0500,
    // not 0700. Owner bits that are missing stay missing.
    for (const Case c : {Case{0777, 0700}, Case{0755, 0700}, Case{0700, 0700}, Case{0555, 0500},
                         Case{0500, 0500}}) {
        SCOPED_TRACE(c.before);
        QDir().mkpath(folder);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.before), 0);
        const auto error = store.save(sample());
        EXPECT_EQ(modeOf(folder), c.after);
        // Root may write into a read-only folder, so for root only the mode is checked. Other
        // users must get an error exactly when the owner's write bit is off, as with 0555 and
        // 0500.
        if (::geteuid() != 0) {
            EXPECT_EQ(error.has_value(), (c.before & S_IWUSR) == 0);
        }
        // Gives the owner write access back, so the next case starts from a usable folder and the
        // temporary directory can be deleted at the end.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
}

// One holder at a time, and the lock goes with its holder; a FIFO planted under its name is
// never waited on.
TEST_F(LocalStoreTest, TheDataFileLockHasOneHolderAtATime) {
    {
        // Nothing has been saved yet, so acquire has to create the folder itself before it can
        // place a lock there.
        DataFileLock first(path);
        ASSERT_EQ(first.acquire(), DataFileLock::Result::held) << first.error().toStdString();
        EXPECT_EQ(modeOf(folder), 0700U) << "the missing folder is made private";
        // Tried from the same process while the first lock is held, so the lock must tell two
        // objects apart and not just two processes.
        DataFileLock second(path);
        EXPECT_EQ(second.acquire(), DataFileLock::Result::heldElsewhere);
    }
    // Both earlier locks went out of scope with the block. Whatever they left in the folder must
    // not count as a holder.
    DataFileLock later(path);
    EXPECT_EQ(later.acquire(), DataFileLock::Result::held) << "its holder has gone";

    const QString other = dir.filePath(QStringLiteral("other/data.json"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    // The lock file is data.lock beside data.json. A FIFO of that name must give unavailable, not
    // heldElsewhere, so the caller can tell a lock that cannot be had from another holder.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(QFileInfo(other).absolutePath() + "/data.lock").constData(),
                 0600),
        0);
    DataFileLock planted(other);
    EXPECT_EQ(planted.acquire(), DataFileLock::Result::unavailable);
    EXPECT_TRUE(planted.error().endsWith(QStringLiteral("it is not a regular file.")))
        << planted.error().toStdString();
}

}  // namespace
}  // namespace vertavo
