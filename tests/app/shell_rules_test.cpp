// The shell's pure rules: where the popover goes, what the command line means, and what
// `vertavo --status` reports.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "app/command_line.h"
#include "app/popover_placement.h"
#include "app/status_report.h"
#include "monitor/monitor_fixture.h"
#include "monitor/pause_reason.h"

namespace vertavo {
namespace {

// The popover is centred on the icon, or on the pointer when the icon has no place, with a gap of
// 4 pixels, and is then moved to stay inside the available area. For the icon mid-panel, the
// centre 600 + 12 = 612 less half the width, 160, gives x 452, and the icon's bottom edge 24 plus
// the gap gives y 28.
TEST(PopoverPlacementTest, UnderTheIconOrPointerKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize popover(320, 400);
    struct Row {
        const char* situation;
        std::optional<QRect> icon;
        QPoint pointer;
        QRect available;
        QPoint expected;
    };
    // Where the first choice does not fit, the expected point shows the correction. At the right
    // edge 1256 + 12 - 160 = 1108 would end past 1280, so x becomes 1280 - 320 = 960. Above a
    // bottom panel y is 776 - 4 - 400 = 372. With an area that starts at 30, a pointer at 5 gives
    // 9, which becomes 30.
    const Row rows[] = {
        {"centred under an icon mid-panel", QRect(600, 0, 24, 24), {}, screen, {452, 28}},
        {"an icon at the right edge: moved left", QRect(1256, 0, 24, 24), {}, screen, {960, 28}},
        {"an icon at the left edge: moved right", QRect(0, 0, 24, 24), {}, screen, {0, 28}},
        {"an icon in a bottom panel: above it", QRect(700, 776, 24, 24), {}, screen, {552, 372}},
        {"no icon place (StatusNotifierItem): the pointer",
         std::nullopt,
         {640, 10},
         screen,
         {480, 14}},
        {"an empty icon place counts as none", QRect(0, 0, 0, 0), {640, 10}, screen, {480, 14}},
        {"the pointer low on the screen: above it", std::nullopt, {100, 790}, screen, {0, 386}},
        {"a panel takes the top: kept below it",
         std::nullopt,
         {640, 5},
         QRect(0, 30, 1280, 770),
         {480, 30}},
        {"a second screen to the right",
         QRect(2500, 0, 24, 24),
         {},
         QRect(1280, 0, 1920, 1080),
         {2352, 28}},
        {"larger than the screen: top-left first",
         QRect(10, 0, 24, 24),
         {},
         QRect(0, 0, 300, 300),
         {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        EXPECT_EQ(popoverPosition(popover, row.icon, row.pointer, row.available), row.expected);
    }
}

TEST(CommandLineTest, OptionsAndErrors) {
    using Action = CommandLine::Action;
    struct Row {
        QStringList arguments;
        Action action;
        std::optional<InstanceCommand> command;
    };
    // The error rows mark the parser's limits: an unknown option is not taken for a similar one,
    // two commands together are refused, a word without dashes is no command, and upper case does
    // not match.
    const Row rows[] = {
        {{}, Action::launch, std::nullopt},
        {{"--status"}, Action::command, InstanceCommand::status},
        {{"--start"}, Action::command, InstanceCommand::start},
        {{"--stop"}, Action::command, InstanceCommand::stop},
        {{"--toggle-pause"}, Action::command, InstanceCommand::togglePause},
        {{"--resume"}, Action::command, InstanceCommand::resume},
        {{"--calibrate"}, Action::command, InstanceCommand::calibrate},
        {{"--settings"}, Action::command, InstanceCommand::settings},
        {{"--welcome"}, Action::command, InstanceCommand::welcome},
        {{"--quit"}, Action::command, InstanceCommand::quit},
        {{"--help"}, Action::help, std::nullopt},
        {{"-h"}, Action::help, std::nullopt},
        {{"--version"}, Action::version, std::nullopt},
        {{"--pause"}, Action::error, std::nullopt},
        {{"--status", "--quit"}, Action::error, std::nullopt},
        {{"status"}, Action::error, std::nullopt},
        {{"--STATUS"}, Action::error, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const CommandLine parsed = parseCommandLine(row.arguments);
        EXPECT_EQ(parsed.action, row.action);
        EXPECT_EQ(parsed.command, row.command);
        // The error text is filled exactly when the action is error, so a caller may test either
        // of them.
        EXPECT_EQ(parsed.error.isEmpty(), row.action != Action::error);
    }
    EXPECT_TRUE(parseCommandLine({"--pause"}).error.contains("--pause"));
}

TEST(CommandLineTest, HelpListsEveryOptionAndTheFileCamera) {
    const QString help = helpText();
    // Plain substrings are looked for, so the equals sign in VERTAVO_CAMERA= matters: without it,
    // VERTAVO_CAMERA_FPS alone would satisfy the check for both.
    for (const char* option :
         {"--status", "--start", "--stop", "--toggle-pause", "--resume", "--calibrate",
          "--settings", "--welcome", "--quit", "--help", "VERTAVO_CAMERA=", "VERTAVO_CAMERA_FPS",
          "demonstrations", "about 60 MB"}) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    }
}

TEST(CommandLineTest, EveryCommandHasOneWireName) {
    // The round trip also catches a name used twice: commandNamed() can give back one command for
    // it, and the other command's row would fail.
    for (const auto& [command, name] : kInstanceCommands) {
        EXPECT_EQ(commandNamed(commandName(command)), command) << name;
    }
    // A name outside the table, or no name, yields no command instead of a default one.
    EXPECT_EQ(commandNamed(QStringLiteral("Introspect")), std::nullopt);
    EXPECT_EQ(commandNamed(QString()), std::nullopt);
}

class StatusReportTest : public testing::MonitorTest {};

TEST_F(StatusReportTest, ReportsTheMonitorsStateWithNullsForWhatIsAbsent) {
    make();
    QJsonObject report = statusReport(*monitor);
    EXPECT_EQ(report.value("state").toString(), QStringLiteral("needsCalibration"));
    EXPECT_FALSE(report.value("isRunning").toBool(true));
    EXPECT_EQ(report.value("pauseReasons").toArray(), QJsonArray());
    EXPECT_EQ(report.value("statusTitle").toString(), monitor->statusTitle());
    EXPECT_EQ(report.value("statusDetail").toString(), monitor->statusDetail());
    EXPECT_FALSE(report.value("isCalibrated").toBool(true));
    EXPECT_EQ(report.value("calibrationProgress").toDouble(-1), 0.0);
    EXPECT_FALSE(report.value("cameraReady").toBool(true));
    EXPECT_TRUE(report.value("cameraError").isNull());
    EXPECT_TRUE(report.contains("storageError"));
    EXPECT_TRUE(report.value("storageError").isNull());
    EXPECT_FALSE(report.value("onboardingComplete").toBool(true));
    const QJsonObject today = report.value("today").toObject();
    EXPECT_EQ(today.value("goodSeconds").toDouble(-1), 0.0);
    EXPECT_EQ(today.value("slouchSeconds").toDouble(-1), 0.0);
    EXPECT_EQ(today.value("nudges").toInt(-1), 0);
    // With 0 good and 0 slouching seconds there is no share to compute, so the report holds null
    // and not 0 percent.
    EXPECT_TRUE(today.value("uprightPercent").isNull());

    // The first monitor is dropped before the second situation, so the counts below come from
    // these five samples.
    monitor.reset();
    running();
    sample(1.0);
    sample(1.0);
    sample(1.0);
    sample(0.5);
    sample(0.5);
    report = statusReport(*monitor);
    EXPECT_EQ(report.value("state").toString(), QStringLiteral("slouching"));
    EXPECT_TRUE(report.value("isRunning").toBool());
    EXPECT_TRUE(report.value("cameraReady").toBool());
    EXPECT_TRUE(report.value("isCalibrated").toBool());
    EXPECT_TRUE(report.value("onboardingComplete").toBool());
    const QJsonObject later = report.value("today").toObject();
    EXPECT_EQ(later.value("goodSeconds").toDouble(), 1.5);
    EXPECT_EQ(later.value("slouchSeconds").toDouble(), 0.5);
    EXPECT_EQ(later.value("nudges").toInt(), 1);
    // 1.5 good seconds out of 1.5 + 0.5 = 2.0 give 75 percent.
    EXPECT_EQ(later.value("uprightPercent").toInt(-1), 75);

    reportError("The camera stopped.");
    report = statusReport(*monitor);
    // Should the monitor hold no error, the "?" stands in and cannot match the report, so two
    // absent errors do not count as equal.
    EXPECT_EQ(report.value("cameraError").toString(), monitor->cameraError().value_or("?"));
    EXPECT_FALSE(report.value("cameraError").toString().isEmpty());

    monitor->start();
    monitor->toggleManualPause();
    report = statusReport(*monitor);
    // The whole array is compared, so a further reason beside the user's own pause, such as one
    // left from the camera error above, would fail here.
    EXPECT_EQ(report.value("pauseReasons").toArray(), QJsonArray{pause_reason::userPaused});
    EXPECT_FALSE(report.value("isRunning").toBool(true));
}

// The storage warning the popover shows is the same text on the command line.
TEST_F(StatusReportTest, CarriesTheStorageErrorText) {
    // QFile creates no folders, so the data file's folder has to exist before the damaged file can
    // be opened for writing. The file is written before make(), so that the monitor finds it when
    // it loads its data.
    QDir().mkpath(QFileInfo(dataFile).absolutePath());
    QFile damaged(dataFile);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not json");
    damaged.close();
    make();
    ASSERT_TRUE(monitor->storageError());
    EXPECT_EQ(statusReport(*monitor).value("storageError").toString(),
              QStringLiteral("Saved data could not be read. A backup is kept beside data.json."));
}

}  // namespace
}  // namespace vertavo
