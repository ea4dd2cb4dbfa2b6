#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/fake_scheduler.h"
#include "monitor/monitor_fakes.h"
#include "monitor/posture_monitor.h"
#include "store/daily_summary.h"

namespace vertavo::testing {

// The local calendar day of a wall time, read from the C library's own clock functions, so the
// script keys days without the code it checks.
QString localDayKey(WallTime time);
// The wall time of a local date and time (the C library resolves daylight saving).
WallTime localTime(int year, int month, int day, int hour, int minute);

// A temporary folder for a data file that is saved thousands of times: in memory where the system
// offers a memory-backed folder (the user's runtime folder or /dev/shm), else the usual one.
std::unique_ptr<QTemporaryDir> makeScratchFolder();

// Sets TZ for the life of the object and restores the previous value afterwards.
class ZoneOverride {
  public:
    explicit ZoneOverride(const char* zone);
    ~ZoneOverride();
    ZoneOverride(const ZoneOverride&) = delete;
    ZoneOverride& operator=(const ZoneOverride&) = delete;

  private:
    std::optional<std::string> previous_;
};

// What the script fed, turned into the totals the history must hold, by the product's promised
// rules rather than its code (two bad readings confirm slouching, two good ones end it, a
// reminder at most every cool-down, a step credits at most 1.5 intervals, days are local dates),
// for the kinds of reading the script uses.
class ExpectedHistory {
  public:
    enum class Reading { upright, slouched, absent, calibrating };

    // Returns the seconds this reading credits, or nothing when it is not counted.
    std::optional<double> reading(Reading kind, WallTime now);
    // A camera restart, pause or stop: the run and the unconfirmed counts start afresh.
    void restart();
    // A new monitor (a relaunch) also forgets the reminder cool-down.
    void relaunch();

    [[nodiscard]] const std::map<QString, DailySummary>& days() const { return days_; }
    [[nodiscard]] int nudges() const { return nudges_; }

  private:
    std::map<QString, DailySummary> days_;
    DailySummary* day_ = nullptr;
    WallTime dayStart_ = 0;
    WallTime dayEnd_ = 0;
    std::optional<WallTime> lastCounted_;
    std::optional<WallTime> lastNudge_;
    bool slouching_ = false;
    int bad_ = 0;
    int good_ = 0;
    int nudges_ = 0;
};

struct WeekFigures {
    std::int64_t readings = 0;
    std::int64_t ticks = 0;
    int saves = 0;         // every replacement of the data file
    int readingSaves = 0;  // saves made while handling a reading
    int nudges = 0;        // notch alerts handed on
    qint64 fileBytes = 0;
    double longestUnsaved = 0;  // most seconds of readings after the last save
};

// Seven days of use, Thursday to Wednesday, through a real PostureMonitor, engine, history and
// data file, with fake services and a scripted camera. The test plays the camera queue and the
// timer: it calls the callbacks the monitor installed and runs tick() once a second, so time is
// all in the fake clock. Long stretches in which nothing may be credited (lunch after the
// idle pause, nights asleep, the weekend with monitoring off) are crossed by moving the clock.
class SimulatedWeek {
  public:
    // `dataFile` is the data file (its folder must be empty); `year`, `month`, `day` the
    // Thursday the week begins on, in the current time zone.
    SimulatedWeek(QString dataFile, int year, int month, int day);
    ~SimulatedWeek();
    SimulatedWeek(const SimulatedWeek&) = delete;
    SimulatedWeek& operator=(const SimulatedWeek&) = delete;

    // Called at the end of every day (0 to 6), with the monitor asleep for the night.
    std::function<void(int day)> onDayEnd;

    // Runs the whole week and quits the program at its end (shutdown and destruction), leaving
    // the last monitor's data in finalData().
    void run();
    // A hundred short days, one after the other, for the history's retention.
    void runShortDays(int count);

    [[nodiscard]] const ExpectedHistory& expected() const { return expected_; }
    [[nodiscard]] const LocalData& finalData() const { return finalData_; }
    [[nodiscard]] const WeekFigures& figures() const { return figures_; }
    // Every broken rule the script noticed on the way, with when it happened.
    [[nodiscard]] const std::vector<std::string>& problems() const { return problems_; }

  private:
    using Reading = ExpectedHistory::Reading;

    void launch();
    void firstLaunchAt(int hour, int minute);
    void quit();
    void calibrate();
    void cameraStarts();
    void workDay(int day);
    void work(double seconds);
    void stretch(Reading kind, double seconds);
    void step(Reading kind);
    void reading(Reading kind);
    void tick();
    void lunch(double seconds);
    void lockedMeeting(double seconds);
    void goToSleep();
    void wakeAt(WallTime morning);
    void bootAt(WallTime time);
    void jumpWall(double seconds);
    void post(SystemEvent event);
    void pass(double seconds);
    void drainSaves(bool byReading);
    void checkHistory(const std::string& when);
    void problem(const std::string& what);
    [[nodiscard]] std::string at() const;
    [[nodiscard]] WallTime nextLocal(int hour, int minute, int weekday = -1) const;

    QString dataFile_;
    int year_;
    int month_;
    int day_;

    FakeClock clock_;
    FakeScheduler scheduler_;
    FakeCameraControl camera_;
    FakeCameraAccess access_;
    FakeDeviceProvider devices_;
    FakeIdleTime idle_;
    FakeSystemEvents events_;
    FakeNotifier notifier_;
    FakeLoginItem login_;
    FakeSoundPlayer sound_;
    FakeSettingsPanes panes_;
    std::unique_ptr<PostureMonitor> monitor_;

    ExpectedHistory expected_;
    LocalData finalData_;
    WeekFigures figures_;
    std::vector<std::string> problems_;
    std::mt19937 random_{20261218};

    // Seconds that really passed, sleep included and clock jumps excluded.
    double real_ = 0;
    std::optional<double> realLastSave_;
    // A wall-clock jump since the last save lets the next reading save at once.
    bool jumpedSinceSave_ = false;
    // The reading that completes a calibration saves the new baseline at once.
    bool calibrationSaveAllowed_ = false;
    bool halfSecond_ = false;
    int watch_ = -1;
};

}  // namespace vertavo::testing
