// Runs the real vertavo-replay binary on small inputs.
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <iterator>
#include <optional>
#include <vector>

namespace {

// What one run of the tool left behind. A status of -1 stands for a run that did not exit
// normally, which no real exit code can equal.
struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun replay(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VERTAVO_REPLAY_BINARY), arguments);
    // QProcess collects both output streams while it waits, so a long timeline cannot block the
    // tool on a full pipe.
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString fixture(const char* name) {
    return QStringLiteral(VERTAVO_REPLAY_FIXTURES "/") + QString::fromLatin1(name);
}

class ReplayTool : public ::testing::Test {
  protected:
    QTemporaryDir dir;

    // Writes a file into the test's folder and returns its path. The same name overwrites the
    // earlier content, so files needed at the same time must have different names. The file is
    // closed on return, before the tool reads it.
    QString file(const QByteArray& content, const char* name = "ratios.txt") {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // Twenty steady readings from t = 0, one every 0.5 s; the calibration completes at 9.5.
    static QByteArray calibration() {
        // The lines run from "0 0.6" to "9.5 0.6". Times must rise, so callers append readings
        // from t = 10 on.
        QByteArray text;
        for (int i = 0; i < 20; ++i) {
            text += QByteArray::number(i * 0.5) + " 0.6\n";
        }
        return text;
    }

    // Runs the tool quietly on the given readings and returns the inner summary object. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value. Output that is
    // not JSON gives an empty object, whose numbers read as 0.
    QJsonObject summary(const QByteArray& readings, QStringList extra = {}) {
        const ToolRun run = replay(QStringList{"--quiet", "--ratios", file(readings)} + extra);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.count('\n'), 1) << run.out.toStdString();
        return QJsonDocument::fromJson(run.out).object().value("summary").toObject();
    }
};

// fixtures/short_session.txt, worked out by hand from the engine's rules at the default
// settings (tolerance 0.18, two readings to confirm a slouch, recovery within three quarters of
// the tolerance twice, 90 s between reminders, interval 0.5 s).
struct ExpectedReading {
    double t;
    // Empty for a reading without a face, which the tool prints as null.
    std::optional<double> ratio;
    const char* state;
    bool nudge;
    // Empty until the calibration has completed.
    std::optional<double> baseline;
};

std::vector<ExpectedReading> shortSessionTimeline() {
    std::vector<ExpectedReading> timeline;
    // The first nineteen ratios, t 0 to 9. Together with the twentieth they are nine times 0.60,
    // nine times 0.62 and the outliers 0.50 and 0.70, so the two middle values are 0.60 and 0.62.
    // A mean would give 0.609 and not 0.61, so the baseline below also tells the two apart.
    const double calibration[] = {0.60, 0.62, 0.60, 0.50, 0.62, 0.60, 0.62, 0.60, 0.62, 0.60,
                                  0.62, 0.60, 0.70, 0.62, 0.60, 0.62, 0.60, 0.62, 0.60};
    for (std::size_t i = 0; i < std::size(calibration); ++i) {
        timeline.push_back(
            {0.5 * static_cast<double>(i), calibration[i], "calibrating", false, std::nullopt});
    }
    // A drop is 1 - ratio / baseline: 1 - 0.45 / 0.61 is 0.26, above the tolerance of 0.18.
    // Recovery needs a drop within three quarters of that, 0.135, so the 0.16 at 11.5 lies between
    // the two limits and leaves the slouch as it is.
    const std::vector<ExpectedReading> rest = {
        // The twentieth reading: median (0.60 + 0.62) / 2, spread 0.02 / 0.61 well inside 0.25.
        {9.5, 0.62, "good", false, 0.61},
        {10.0, 0.60, "good", false, 0.61},
        {10.5, 0.45, "good", false, 0.61},       // drop 0.26, the first bad reading
        {11.0, 0.45, "slouching", true, 0.61},   // the second confirms it and reminds
        {11.5, 0.51, "slouching", false, 0.61},  // drop 0.16: no longer bad, not yet recovering
        {12.0, 0.58, "slouching", false, 0.61},  // drop 0.05: the first recovery reading
        {12.5, 0.60, "good", false, 0.61},       // the second ends the slouch
        {13.0, std::nullopt, "noPerson", false, 0.61},
        {13.5, 0.45, "good", false, 0.61},       // the count of bad readings started over
        {14.0, 0.45, "slouching", false, 0.61},  // 3 s after the reminder: none
        {101.0, 0.45, "slouching", true, 0.61},  // 90 s after it: the next one
    };
    timeline.insert(timeline.end(), rest.begin(), rest.end());
    return timeline;
}

TEST_F(ReplayTool, ShortSessionGivesTheTimelineTheRulesPredict) {
    const ToolRun run = replay({"--ratios", fixture("short_session.txt")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    // The final newline is trimmed first, or the split would yield an empty last line and spoil
    // the count.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    const std::vector<ExpectedReading> expected = shortSessionTimeline();
    // One line for each reading and one for the summary. This must be an ASSERT because the loop
    // indexes lines by the expected readings.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(expected.size()) + 1) << run.out.toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedReading& e = expected[i];
        SCOPED_TRACE(lines[static_cast<qsizetype>(i)].toStdString());
        QJsonParseError error{};
        const QJsonObject line =
            QJsonDocument::fromJson(lines[static_cast<qsizetype>(i)], &error).object();
        // Checked before the values: in an unreadable line every key would be missing, and a
        // missing flag reads as false, which many rows expect.
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_DOUBLE_EQ(line.value("t").toDouble(), e.t);
        if (e.ratio) {
            EXPECT_DOUBLE_EQ(line.value("ratio").toDouble(), *e.ratio);
        } else {
            // Only an explicit null passes; a key left out is undefined, not null.
            EXPECT_TRUE(line.value("ratio").isNull());
        }
        EXPECT_EQ(line.value("state").toString().toStdString(), e.state);
        EXPECT_EQ(line.value("nudge").toBool(), e.nudge);
        if (e.baseline) {
            EXPECT_DOUBLE_EQ(line.value("baseline").toDouble(), *e.baseline);
        } else {
            EXPECT_TRUE(line.value("baseline").isNull());
        }
    }

    // Counted readings: good at 10 (first of its run: 0 s), 10.5 and 12.5 (0.5 s each), 13.5
    // (first after the lost face: 0 s); slouching at 11, 11.5, 12 and 14 (0.5 s each) and 101
    // (capped at 1.5 x 0.5 s). Upright 1 of 3.75 s: 26.7 %.
    const QJsonObject summary =
        QJsonDocument::fromJson(lines.last()).object().value("summary").toObject();
    // Nineteen readings of the calibration and the eleven after it. Readings that credit no time
    // count as well, such as the one without a face.
    EXPECT_EQ(summary.value("readings").toInt(), 30);
    EXPECT_DOUBLE_EQ(summary.value("goodSeconds").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(summary.value("slouchSeconds").toDouble(), 2.75);
    EXPECT_EQ(summary.value("nudges").toInt(), 2);
    EXPECT_EQ(summary.value("uprightPercent").toInt(), 27);
    EXPECT_DOUBLE_EQ(summary.value("baseline").toDouble(), 0.61);
    EXPECT_TRUE(summary.value("calibrated").toBool());
}

TEST_F(ReplayTool, QuietPrintsOnlyTheSummary) {
    const ToolRun full = replay({"--ratios", fixture("short_session.txt")});
    const ToolRun quiet = replay({"--quiet", "--ratios", fixture("short_session.txt")});
    ASSERT_EQ(quiet.status, 0);
    // Makes sure that the full run does print readings; otherwise comparing its last line would
    // not show that quiet left something out.
    ASSERT_TRUE(full.out.contains("\"t\":0,"));
    EXPECT_EQ(quiet.out, full.out.trimmed().split('\n').last() + "\n");
}

TEST_F(ReplayTool, MalformedLinesAreNamedAndPrintNothing) {
    struct Case {
        const char* content;
        const char* where;
    };
    const Case cases[] = {
        {"0 0.6\n1 0.6 extra\n", ":2:"},
        {"0 0.6\n1\n", ":2:"},
        {"abc 0.6\n", ":1:"},
        {"0 x\n", ":1:"},
        {"0 0,6\n", ":1:"},
        {"0 nan\n", ":1:"},
        {"0 inf\n", ":1:"},
        {"1e999 0.6\n", ":1:"},
        {"# fine\n\n   \n0 0.6\n2 0.6\n1 0.6\n", ":6:"},  // t going back
        {"0 0.6\n0 0.6\n", ":2:"},                        // t standing still
        {"0 0.6\r\n1 --\r\n", ":2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const ToolRun run = replay({"--ratios", file(c.content)});
        EXPECT_EQ(run.status, 2);
        // Several cases begin with a good line, so the tool has to read the whole input before it
        // prints its first result.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.where)) << run.err.toStdString();
    }
}

TEST_F(ReplayTool, SkipsCommentsBlankLinesAndAcceptsNoReadings) {
    // Only the last line is a reading. Its dash means no face, and its carriage return is
    // accepted. It is counted, but no time is credited, so the percentage is null and not 0.
    const QJsonObject s = summary("# only a comment\n\n  # indented comment\n\t\n0 -\r\n");
    EXPECT_EQ(s.value("readings").toInt(), 1);
    EXPECT_TRUE(s.value("uprightPercent").isNull());
    EXPECT_TRUE(s.value("baseline").isNull());
    EXPECT_FALSE(s.value("calibrated").toBool());
    // An empty file is a valid run with no readings, not an error.
    EXPECT_EQ(summary("").value("readings").toInt(), 0);
}

TEST_F(ReplayTool, BadCommandLinesExitWithTwo) {
    // A valid file, so the rows that name it can fail only because of their other arguments.
    const QString ratios = file(calibration());
    // The settings files are written while this array is built, so they all exist before the first
    // run. They need names of their own, since "ratios.txt" must keep its readings.
    const QStringList cases[] = {
        {},
        {"--quiet"},
        {"--ratios"},
        {"--ratios", ratios, "--frobnicate"},
        {"--ratios", ratios, "--threshold", "2.5"},
        {"--ratios", ratios, "--interval", "fast"},
        {"--ratios", ratios, "--cooldown", "inf"},
        {"--ratios", dir.filePath("missing.txt")},
        {"--ratios", dir.path()},
        {"--ratios", ratios, "--settings", dir.filePath("missing.json")},
        {"--ratios", ratios, "--settings",
         file(R"({"settings":{"soundEnabled":"yes"}})", "d.json")},
        {"--ratios", ratios, "--settings", file("not json", "e.json")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolRun run = replay(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
    }
    // The message has to name the setting with the wrong type. The file is still there from the
    // array above.
    EXPECT_TRUE(replay({"--ratios", ratios, "--settings", dir.filePath("d.json")})
                    .err.contains("soundEnabled"));
}

TEST_F(ReplayTool, HelpExplainsTheOptionsAndTheClock) {
    const ToolRun run = replay({"--help"});
    EXPECT_EQ(run.status, 0);
    // Help is asked for, so unlike the errors above it goes to standard output with status 0.
    for (const char* text : {"--ratios", "--interval", "--tolerance", "--threshold", "--cooldown",
                             "--settings", "--quiet", "2025-01-06 09:00:00 local time", "summary",
                             "uprightPercent", "Exit status"}) {
        EXPECT_TRUE(run.out.contains(text)) << text;
    }
}

// Crediting follows the monitor: 0 s for the first counted reading of a run, then the elapsed
// time capped at 1.5 x the interval (and 10 s by the history itself).
TEST_F(ReplayTool, CreditsElapsedTimeLikeTheMonitor) {
    struct Case {
        const char* name;
        QByteArray readings;
        QStringList flags;
        double good;
    };
    // Each case follows a calibration that ends at 9.5. At the default interval a step credits at
    // most 1.5 x 0.5 = 0.75 s, so the 20 s gap gives 0.75. An interval of 2 raises the limit to 3,
    // and 10 would allow 15 but meets the history's 10. An interval of 0.01 gives 0.75 again, the
    // same as the default. In the last case the readings at 10 and 11 each start a run and credit
    // 0, which leaves the 0.5 s up to 11.5.
    const Case cases[] = {
        {"first counted reading credits 0", "10 0.6\n", {}, 0},
        {"then the elapsed time", "10 0.6\n10.5 0.6\n11 0.6\n", {}, 1},
        {"a 20 s gap credits 0.75 s", "10 0.6\n30 0.6\n", {}, 0.75},
        {"cap follows the interval", "10 0.6\n30 0.6\n", {"--interval", "2"}, 3},
        {"the history caps one step at 10 s", "10 0.6\n30 0.6\n", {"--interval", "10"}, 10},
        {"the interval is validated", "10 0.6\n30 0.6\n", {"--interval", "0.01"}, 0.75},
        {"no face breaks the run", "10 0.6\n10.5 -\n11 0.6\n11.5 0.6\n", {}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject s = summary(calibration() + c.readings, c.flags);
        EXPECT_DOUBLE_EQ(s.value("goodSeconds").toDouble(), c.good);
        // All ratios equal the baseline of 0.6, so none of the time may count as slouching.
        EXPECT_EQ(s.value("slouchSeconds").toDouble(), 0);
        EXPECT_TRUE(s.value("calibrated").toBool());
    }
}

TEST_F(ReplayTool, SettingsFileAndFlagsDecideTheClassification) {
    QByteArray slouch = calibration();  // then slouching from t = 10 to 21
    // Twenty-three readings, each a drop of 1 - 0.45 / 0.6 = 0.25 from the baseline.
    for (int i = 0; i <= 22; ++i) {
        slouch += QByteArray::number(10 + i * 0.5) + " 0.45\n";
    }
    const QString loose = file(R"({"settings":{"slouchTolerance":0.3},"days":[]})", "loose.json");
    struct Case {
        QStringList flags;
        double slouchSeconds;
        int nudges;
    };
    // The reading at 10 starts the run and credits 0. With two readings to confirm, those from
    // 10.5 to 21 slouch: 22 x 0.5 = 11 s. With three, the one at 10.5 still counts as good, which
    // leaves 21 x 0.5 = 10.5 s. The default 90 s between reminders allows only one in this short
    // run, while 5 s allows three.
    const Case cases[] = {
        {{}, 11, 1},                                           // confirmed at 10.5
        {{"--threshold", "3"}, 10.5, 1},                       // confirmed at 11
        {{"--settings", loose}, 0, 0},                         // a drop of 0.25 is within 0.3
        {{"--settings", loose, "--tolerance", "0.2"}, 11, 1},  // flags override the file
        {{"--cooldown", "5"}, 11, 3},                          // reminders at 10.5, 15.5, 20.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        const QJsonObject s = summary(slouch, c.flags);
        EXPECT_DOUBLE_EQ(s.value("slouchSeconds").toDouble(), c.slouchSeconds);
        EXPECT_EQ(s.value("nudges").toInt(), c.nudges);
    }
}

TEST_F(ReplayTool, AnUnsteadyCalibrationFailsAndCreditsNothing) {
    QByteArray readings;
    for (int i = 0; i < 20; ++i) {
        // Half the ratios are 0.4 and half 0.8, around a median of 0.6. A spread of 0.4 / 0.6 is
        // about 0.67, far beyond the limit of 0.25.
        readings += QByteArray::number(i * 0.5) + (i % 2 ? " 0.4\n" : " 0.8\n");
    }
    // Two steady readings after the failure do not revive the calibration: the second still
    // reports it as failed. They raise the number of readings to 22 but credit no time.
    readings += "10 0.6\n10.5 0.6\n";
    const ToolRun run = replay({"--ratios", file(readings)});
    // A failed calibration is a result of the replay, not an error of the tool, so the status
    // stays 0.
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains(
        R"({"t":10.5,"ratio":0.6,"state":"calibrationFailed","nudge":false,"baseline":null})"));
    EXPECT_TRUE(run.out.endsWith(
        R"({"summary":{"readings":22,"goodSeconds":0,"slouchSeconds":0,"nudges":0,"uprightPercent":null,"baseline":null,"calibrated":false}})"
        "\n"));
}

}  // namespace
