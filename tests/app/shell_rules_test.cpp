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

TEST(PopoverPlacementTest, ByTheIconOrTheTraysPointOrAtTheTraysEnd) {
    const QRect screen(0, 0, 1280, 800);
    const QRect topPanel(0, 32, 1280, 768);
    const QRect bottomPanel(0, 0, 1280, 760);
    const QRect leftPanel(48, 0, 1232, 800);
    const QRect rightPanel(0, 0, 1232, 800);
    const QSize popover(320, 400);
    struct Row {
        const char* situation;
        std::optional<QRect> icon;
        std::optional<QPoint> activation;
        QRect screen;
        QRect available;
        QPoint expected;
    };
    const Row rows[] = {
        {"centred under an icon mid-panel", QRect(600, 0, 24, 24), {}, screen, screen, {452, 28}},
        {"an icon at the right edge: moved left",
         QRect(1256, 0, 24, 24),
         {},
         screen,
         screen,
         {960, 28}},
        {"an icon at the left edge: moved right", QRect(0, 0, 24, 24), {}, screen, screen, {0, 28}},
        {"an icon in a bottom panel nobody reserved: above it",
         QRect(700, 776, 24, 24),
         {},
         screen,
         screen,
         {552, 372}},
        {"an icon in a reserved bottom panel: above it",
         QRect(700, 768, 24, 24),
         {},
         screen,
         bottomPanel,
         {552, 360}},
        {"the tray's point in a top panel: below the panel, not over it",
         std::nullopt,
         QPoint(1190, 16),
         screen,
         topPanel,
         {960, 32}},
        {"the tray's point mid-screen under a top panel",
         std::nullopt,
         QPoint(640, 40),
         screen,
         topPanel,
         {480, 44}},
        {"the tray's point low on the screen: above it",
         std::nullopt,
         QPoint(100, 790),
         screen,
         screen,
         {0, 386}},
        {"the tray's point in a left panel: beside it",
         std::nullopt,
         QPoint(20, 500),
         screen,
         leftPanel,
         {48, 300}},
        {"an icon in a right panel: beside it, kept on the screen",
         QRect(1236, 700, 32, 32),
         {},
         screen,
         rightPanel,
         {912, 400}},
        {"an empty icon place counts as none",
         QRect(0, 0, 0, 0),
         QPoint(640, 10),
         screen,
         screen,
         {480, 14}},
        {"the icon's place wins over the tray's point",
         QRect(600, 0, 24, 24),
         QPoint(100, 10),
         screen,
         screen,
         {452, 28}},
        {"nothing known, a top panel: its right end",
         std::nullopt,
         {},
         screen,
         topPanel,
         {960, 32}},
        {"nothing known, a bottom panel: its right end",
         std::nullopt,
         {},
         screen,
         bottomPanel,
         {960, 360}},
        {"nothing known, a left panel: its bottom end",
         std::nullopt,
         {},
         screen,
         leftPanel,
         {48, 400}},
        {"nothing known, a right panel: its bottom end",
         std::nullopt,
         {},
         screen,
         rightPanel,
         {912, 400}},
        {"nothing known, no panel: the top right corner",
         std::nullopt,
         {},
         screen,
         screen,
         {960, 0}},
        {"a second screen to the right",
         QRect(2500, 0, 24, 24),
         {},
         QRect(1280, 0, 1920, 1080),
         QRect(1280, 0, 1920, 1080),
         {2352, 28}},
        {"nothing known on a second screen with a top panel",
         std::nullopt,
         {},
         QRect(1280, 0, 1920, 1080),
         QRect(1280, 28, 1920, 1052),
         {2880, 28}},
        {"larger than the screen: top-left first",
         QRect(10, 0, 24, 24),
         {},
         QRect(0, 0, 300, 300),
         QRect(0, 0, 300, 300),
         {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        EXPECT_EQ(popoverPosition(popover, row.icon, row.activation, row.screen, row.available),
                  row.expected);
    }
}

// Gap between two rectangles: 0 when they touch or overlap.
int distance(const QRect& a, const QRect& b) {
    const int dx = std::max({0, a.x() - (b.x() + b.width()), b.x() - (a.x() + a.width())});
    const int dy = std::max({0, a.y() - (b.y() + b.height()), b.y() - (a.y() + a.height())});
    return std::max(dx, dy);
}

TEST(PopoverPlacementTest, AnywhereAlongAPanelItStaysNearTheItemAndOffThePanel) {
    const QRect screen(0, 0, 1280, 800);
    const QSize popover(320, 460);
    struct Panel {
        const char* name;
        QRect strip;  // the panel
        QRect available;
    };
    const Panel panels[] = {
        {"top", QRect(0, 0, 1280, 32), QRect(0, 32, 1280, 768)},
        {"bottom", QRect(0, 756, 1280, 44), QRect(0, 0, 1280, 756)},
        {"left", QRect(0, 0, 44, 800), QRect(44, 0, 1236, 800)},
        {"right", QRect(1236, 0, 44, 800), QRect(0, 0, 1236, 800)},
    };
    for (const Panel& panel : panels) {
        const bool horizontal = panel.strip.width() > panel.strip.height();
        for (int along = 0; along + 24 <= (horizontal ? 1280 : 800); along += 37) {
            // An item of 24 px in the panel's middle, and the host's point inside it.
            const QRect item =
                horizontal ? QRect(along, panel.strip.y() + (panel.strip.height() - 24) / 2, 24, 24)
                           : QRect(panel.strip.x() + (panel.strip.width() - 24) / 2, along, 24, 24);
            for (const bool byPoint : {false, true}) {
                SCOPED_TRACE(std::string(panel.name) + (byPoint ? " point " : " icon ") +
                             std::to_string(along));
                const QPoint at =
                    byPoint
                        ? popoverPosition(popover, std::nullopt, item.topLeft() + QPoint(12, 12),
                                          screen, panel.available)
                        : popoverPosition(popover, item, std::nullopt, screen, panel.available);
                const QRect placed(at, popover);
                EXPECT_TRUE(panel.available.contains(placed)) << "over the panel or off screen";
                EXPECT_LE(distance(placed, item), 48);
            }
        }
    }
}

TEST(CommandLineTest, OptionsAndErrors) {
    using Action = CommandLine::Action;
    struct Row {
        QStringList arguments;
        Action action;
        std::optional<InstanceCommand> command;
    };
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
        EXPECT_EQ(parsed.error.isEmpty(), row.action != Action::error);
    }
    EXPECT_TRUE(parseCommandLine({"--pause"}).error.contains("--pause"));
}

TEST(CommandLineTest, HelpListsEveryOptionAndTheFileCamera) {
    const QString help = helpText();
    for (const char* option :
         {"--status", "--start", "--stop", "--toggle-pause", "--resume", "--calibrate",
          "--settings", "--welcome", "--quit", "--help", "VERTAVO_CAMERA=", "VERTAVO_CAMERA_FPS",
          "demonstrations", "about 60 MB"}) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    }
}

TEST(CommandLineTest, EveryCommandHasOneWireName) {
    for (const auto& [command, name] : kInstanceCommands) {
        EXPECT_EQ(commandNamed(commandName(command)), command) << name;
    }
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
    EXPECT_TRUE(today.value("uprightPercent").isNull());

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
    EXPECT_EQ(later.value("uprightPercent").toInt(-1), 75);

    reportError("The camera stopped.");
    report = statusReport(*monitor);
    EXPECT_EQ(report.value("cameraError").toString(), monitor->cameraError().value_or("?"));
    EXPECT_FALSE(report.value("cameraError").toString().isEmpty());

    monitor->start();
    monitor->toggleManualPause();
    report = statusReport(*monitor);
    EXPECT_EQ(report.value("pauseReasons").toArray(), QJsonArray{pause_reason::userPaused});
    EXPECT_FALSE(report.value("isRunning").toBool(true));
}

// The storage warning the popover shows is the same text on the command line.
TEST_F(StatusReportTest, CarriesTheStorageErrorText) {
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
