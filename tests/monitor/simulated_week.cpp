/*
 * Plays a scripted week, or a run of short days, against a real PostureMonitor on fake devices and
 * a fake clock, as fast as the code can run. Each reading goes both to the monitor and to
 * ExpectedHistory, a small separate model of the counting rules, and checkHistory() compares the
 * two. Saves are observed from outside, as renames in the data folder, and checked against the
 * throttle. Broken expectations are collected as problems with their simulated time, so the script
 * runs on. launch() must come before any step, and quit() before bootAt().
 */
#include "monitor/simulated_week.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "monitor/pause_reason.h"

namespace vertavo::testing {

namespace {

constexpr double interval = 0.5;
// The most one reading can credit: 0.75 s, however long the gap before it.
constexpr double stepCap = 1.5 * interval;
constexpr double cooldown = 90;
constexpr double saveThrottle = 15;
constexpr double hour = 3600;
constexpr double minute = 60;
// A rule broken on every reading would otherwise fill the list with thousands of entries.
constexpr std::size_t mostProblems = 40;

void flush() {
    // No event loop runs here, so queued events are delivered by hand; the further rounds pick up
    // events posted in answer to earlier ones.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

}  // namespace

// Prefers the runtime folder and then shared memory, which usually live in memory, because a
// simulated week saves about every 15 s of readings. The default temporary folder is the last
// resort. The folder is deleted together with the returned object.
std::unique_ptr<QTemporaryDir> makeScratchFolder() {
    for (const QString& root :
         {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        const QFileInfo info(root);
        if (!root.isEmpty() && info.isDir() && info.isWritable()) {
            auto dir = std::make_unique<QTemporaryDir>(QDir(root).filePath("vertavo-XXXXXX"));
            // Being writable does not guarantee that a folder can be created there, so a failure
            // moves on to the next root.
            if (dir->isValid()) {
                return dir;
            }
        }
    }
    return std::make_unique<QTemporaryDir>();
}

QString localDayKey(WallTime time) {
    // Rounding down gives the second the time lies in, also before 1970, where a plain cast would
    // round up.
    const auto seconds = static_cast<std::time_t>(std::floor(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    // Three integers of up to 11 characters, two dashes and the end mark need 36 bytes, so nothing
    // is cut off.
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return QString::fromLatin1(text);
}

// Month and day count from 1. A day past the end of the month is carried over by mktime, so day 32
// of January is 1 February; ExpectedHistory relies on this for the end of a day.
WallTime localTime(int year, int month, int day, int hour, int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // Lets the C library decide whether daylight-saving time applies at that moment.
    local.tm_isdst = -1;
    return static_cast<WallTime>(std::mktime(&local));
}

// Switches the time zone of the whole process until destruction. Nested overrides must end in
// reverse order, or an outer zone is restored too early.
ZoneOverride::ZoneOverride(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        previous_ = old;
    }
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ by itself, so the C library is told about the change here.
    tzset();
}

ZoneOverride::~ZoneOverride() {
    if (previous_) {
        setenv("TZ", previous_->c_str(), 1);
    } else {
        // A variable that was not set before is removed, since an empty TZ does not mean the same
        // as none.
        unsetenv("TZ");
    }
    tzset();
}

// Works out what one reading should add to the history and returns the seconds credited, or
// nothing if the reading does not count. The time is the wall clock's, the same one the monitor
// sees.
std::optional<double> ExpectedHistory::reading(Reading kind, WallTime now) {
    bool slouchedState = false;
    bool nudge = false;
    switch (kind) {
        case Reading::calibrating:
        case Reading::absent:
            // Not counted: the run breaks and the posture starts afresh.
            slouching_ = false;
            bad_ = 0;
            good_ = 0;
            lastCounted_.reset();
            return std::nullopt;
        case Reading::slouched:
            ++bad_;
            good_ = 0;
            // Two slouched readings in a row confirm a slouch, so the first one still counts as
            // upright. Once confirmed it holds until two upright readings in a row.
            slouching_ = slouching_ || bad_ >= 2;
            slouchedState = slouching_;
            // The first confirmed slouch reminds at once. After that a reminder needs 90 s since
            // the last, whether the slouch went on or a new one began.
            if (slouching_ && (!lastNudge_ || now - *lastNudge_ >= cooldown)) {
                nudge = true;
                lastNudge_ = now;
            }
            break;
        case Reading::upright:
            bad_ = 0;
            // The first upright reading after a slouch is still credited to slouching; the second
            // ends it and is credited as upright.
            if (slouching_ && ++good_ >= 2) {
                slouching_ = false;
            }
            if (!slouching_) {
                good_ = 0;
            }
            slouchedState = slouching_;
            break;
    }
    double seconds = 0;
    if (lastCounted_) {
        const double gap = now - *lastCounted_;
        // A normal step credits 0.5 s, a clock leaping a day ahead 0.75 s, and a clock set back 0
        // s. The first reading of a run has no gap to credit.
        seconds = gap > 0 ? std::min(gap, stepCap) : 0;
    }
    // Updated even when nothing was credited, so after a clock set back only one reading loses its
    // time.
    lastCounted_ = now;
    // The local day's bounds are kept, so the C library is asked again only at a new day.
    if (!(now >= dayStart_ && now < dayEnd_)) {
        const QString key = localDayKey(now);
        // This is the time stamp in whole seconds; it hides the credit of the same name only
        // inside this block.
        const auto seconds = static_cast<std::time_t>(std::floor(now));
        std::tm local{};
        localtime_r(&seconds, &local);
        const int year = local.tm_year + 1900;
        dayStart_ = localTime(year, local.tm_mon + 1, local.tm_mday, 0, 0);
        // Midnight of the next calendar day, not 24 hours on, so days of 23 or 25 hours get the
        // right bounds.
        dayEnd_ = localTime(year, local.tm_mon + 1, local.tm_mday + 1, 0, 0);
        // A day seen before is found again, as after the clock was set back. The pointer may be
        // kept because map entries do not move when others are added.
        day_ = &days_.try_emplace(key, key).first->second;
    }
    DailySummary& day = *day_;
    (slouchedState ? day.slouchSeconds : day.goodSeconds) += seconds;
    if (nudge) {
        ++day.nudges;
        ++nudges_;
    }
    return seconds;
}

// To be called whenever the monitor pauses or stops, so the next reading credits 0 s. The time of
// the last reminder stays, so the cool-down spans the pause.
void ExpectedHistory::restart() {
    slouching_ = false;
    bad_ = 0;
    good_ = 0;
    lastCounted_.reset();
}

void ExpectedHistory::relaunch() {
    restart();
    // A newly started program does not remember its last reminder, so its first slouch may remind
    // within the 90 s.
    lastNudge_.reset();
}

SimulatedWeek::SimulatedWeek(QString dataFile, int year, int month, int day)
    : dataFile_(std::move(dataFile)), year_(year), month_(month), day_(day) {
    // Every save replaces data.json by a rename, which the folder's watch reports once.
    const QString folder = QFileInfo(dataFile_).absolutePath();
    // The folder must exist to be watched, and the watch must stand before the first launch, or
    // early saves go uncounted.
    QDir().mkpath(folder);
    // Non-blocking, so drainSaves() can read until nothing is left without waiting.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 ||
        inotify_add_watch(watch_, folder.toLocal8Bit().constData(), IN_MOVED_TO) < 0) {
        problem("the data folder cannot be watched");
    }
}

SimulatedWeek::~SimulatedWeek() {
    // The monitor holds pointers to the fakes in this object, so it goes first and its queued
    // events are delivered while they still exist.
    monitor_.reset();
    flush();
    if (watch_ >= 0) {
        close(watch_);
    }
}

void SimulatedWeek::problem(const std::string& what) {
    if (problems_.size() < mostProblems) {
        problems_.push_back(at() + ": " + what);
    }
}

std::string SimulatedWeek::at() const {
    const WallTime now = clock_.now();
    const auto seconds = static_cast<std::time_t>(std::floor(now));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a %Y-%m-%d %H:%M:%S %Z", &local);
    // The seconds since the beginning are added because the wall clock is moved back and ahead
    // during the script, so its time alone can be ambiguous.
    return std::string(text) + " (" + std::to_string(static_cast<long long>(real_)) + " s in)";
}

// Finds the next moment strictly after now with this local time, on the given weekday (0 is
// Sunday) or on any day if it is negative. Going by calendar days keeps 8:30 at 8:30 across a
// daylight-saving change. The weekday matters after the late session: from Sunday 3:20 the next
// 8:30 is still Sunday's, and the script wants Monday's.
WallTime SimulatedWeek::nextLocal(int hourOfDay, int minuteOfHour, int weekday) const {
    const WallTime now = clock_.now();
    const auto seconds = static_cast<std::time_t>(std::floor(now));
    std::tm today{};
    localtime_r(&seconds, &today);
    // Eight days, because the same weekday can be today but already past: Monday 9:00 asking for
    // Monday 8:30 is met at offset 7.
    for (int offset = 0; offset < 8; ++offset) {
        std::tm candidate{};
        candidate.tm_year = today.tm_year;
        candidate.tm_mon = today.tm_mon;
        candidate.tm_mday = today.tm_mday + offset;
        candidate.tm_hour = hourOfDay;
        candidate.tm_min = minuteOfHour;
        candidate.tm_isdst = -1;
        const auto time = static_cast<WallTime>(std::mktime(&candidate));
        if (time > now && (weekday < 0 || candidate.tm_wday == weekday)) {
            return time;
        }
    }
    return now;
}

void SimulatedWeek::pass(double seconds) {
    clock_.advance(seconds);
    // real_ counts the time that truly passed in the story, so jumps of the wall clock do not
    // disturb the checks built on it.
    real_ += seconds;
}

// Counts the saves since the last call. Anything but a reading that may save has to drain with
// false before the next reading, or its saves are blamed on that reading and reported as too
// early.
void SimulatedWeek::drainSaves(bool byReading) {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = read(watch_, buffer, sizeof buffer);
        // Ends on an empty queue, which a non-blocking read reports as an error.
        if (length <= 0) {
            return;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length: a fixed header followed by a padded name of len bytes.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || std::string(event->name) != "data.json") {
                continue;
            }
            ++figures_.saves;
            if (byReading) {
                ++figures_.readingSaves;
                const bool early = realLastSave_ && real_ - *realLastSave_ < saveThrottle;
                // Two early saves are allowed: the first after a wall clock jump, because the
                // monitor's throttle goes by that clock, and the one storing a completed
                // calibration.
                if (early && !jumpedSinceSave_ && !calibrationSaveAllowed_) {
                    problem("a reading saved " + std::to_string(real_ - *realLastSave_) +
                            " s after the previous save");
                }
            }
            // Every save restarts the 15 s, also one made by a pause or a settings change.
            realLastSave_ = real_;
            jumpedSinceSave_ = false;
        }
    }
}

void SimulatedWeek::checkHistory(const std::string& when) {
    const std::vector<DailySummary>& days = monitor_->days();
    const auto& expected = expected_.days();
    // The monitor keeps the 90 most recent days.
    const std::size_t kept = std::min<std::size_t>(expected.size(), LocalData::maximumDays);
    if (days.size() != kept) {
        problem(when + ": " + std::to_string(days.size()) + " days in the history, " +
                std::to_string(kept) + " expected");
        // With different counts the days would be paired off by one, and each comparison below
        // would mislead.
        return;
    }
    auto want = expected.begin();
    // The model keeps every day, so the oldest are skipped: of 100 expected days the comparison
    // starts at the 11th.
    std::advance(want, static_cast<long>(expected.size() - kept));
    for (const DailySummary& day : days) {
        const DailySummary& w = (want++)->second;
        // The seconds may differ by rounding in long sums; the day and the number of reminders
        // must match exactly.
        const bool same = day.id == w.id && std::abs(day.goodSeconds - w.goodSeconds) < 1e-6 &&
                          std::abs(day.slouchSeconds - w.slouchSeconds) < 1e-6 &&
                          day.nudges == w.nudges;
        if (!same) {
            char text[256];
            std::snprintf(text, sizeof text,
                          ": %s holds %.2f upright, %.2f slouched, %d reminders; expected %s "
                          "%.2f, %.2f, %d",
                          day.id.toStdString().c_str(), day.goodSeconds, day.slouchSeconds,
                          day.nudges, w.id.toStdString().c_str(), w.goodSeconds, w.slouchSeconds,
                          w.nudges);
            problem(when + text);
            return;
        }
    }
}

// Starts a new monitor on the same fakes and the same data file, as a restarted program would find
// them. What the previous one left in memory is gone.
void SimulatedWeek::launch() {
    MonitorDependencies d;
    d.clock = &clock_;
    d.scheduler = &scheduler_;
    d.camera = &camera_;
    d.cameraAccess = &access_;
    d.devices = &devices_;
    d.idleTime = &idle_;
    d.systemEvents = &events_;
    d.notifier = &notifier_;
    d.loginItem = &login_;
    d.sound = &sound_;
    d.settingsPanes = &panes_;
    d.dataFile = dataFile_;
    monitor_ = std::make_unique<PostureMonitor>(d);
    monitor_->onNudge = [this] { ++figures_.nudges; };
    flush();
    // Building the monitor can already save, so this is taken off the queue before the first
    // reading.
    drainSaves(false);
    if (monitor_->storageError()) {
        problem("storage error at launch: " + monitor_->storageError()->toStdString());
    }
}

void SimulatedWeek::quit() {
    monitor_->shutdown();
    drainSaves(false);
    // Copied before the monitor goes, so the caller can still examine the data after the script
    // ends.
    finalData_ = monitor_->data();
    monitor_.reset();
    flush();
    expected_.relaunch();
    figures_.fileBytes = QFileInfo(dataFile_).size();
}

void SimulatedWeek::cameraStarts() {
    // The fake camera reports nothing by itself. The report carries the generation of the latest
    // start, so this belongs after the step that made the monitor start the camera.
    camera_.onStatus(std::nullopt, std::string("cam-1"), camera_.generation());
    flush();
    drainSaves(false);
    if (!monitor_->isRunning() || !monitor_->cameraReady()) {
        problem("the camera did not start");
    }
}

// The first launch on the first day at `hour`:`minute`: the welcome flow with its calibration.
void SimulatedWeek::firstLaunchAt(int hour, int minute) {
    // Set before the launch, so the monitor's first save already falls on the simulated date.
    clock_.setWall(localTime(year_, month_, day_, hour, minute));
    launch();
    monitor_->start();
    drainSaves(false);
    cameraStarts();
    calibrate();
    monitor_->finishOnboarding();
    drainSaves(false);
}

void SimulatedWeek::calibrate() {
    monitor_->beginCalibration();
    drainSaves(false);
    for (int i = 0; i < PostureEngine::calibrationTarget; ++i) {
        // Only the last reading completes the calibration, and with it comes a save that need not
        // wait for the throttle.
        calibrationSaveAllowed_ = i + 1 == PostureEngine::calibrationTarget;
        step(Reading::calibrating);
    }
    calibrationSaveAllowed_ = false;
    if (!monitor_->isCalibrated() || monitor_->state() != DetectionState::good) {
        problem("the calibration did not complete");
    }
}

void SimulatedWeek::reading(Reading kind) {
    // Time passes before the reading arrives, so monitor and model both see it at the end of its
    // interval.
    pass(interval);
    std::optional<double> ratio;
    switch (kind) {
        case Reading::upright:
            // The ratios keep clear of each other: calibration settles near 1.0, upright stays
            // within 2 percent of it, and slouched lies at least 24 percent below. Without a ratio
            // nobody is in the picture.
            ratio = std::uniform_real_distribution<double>(0.98, 1.02)(random_);
            break;
        case Reading::calibrating:
            ratio = std::uniform_real_distribution<double>(0.99, 1.01)(random_);
            break;
        case Reading::slouched:
            ratio = std::uniform_real_distribution<double>(0.70, 0.76)(random_);
            break;
        case Reading::absent:
            break;
    }
    // Guards the script itself: a reading during a pause would be dropped by the monitor but
    // counted by the model.
    if (!monitor_->isRunning() || !monitor_->pauseReasons().empty()) {
        problem("a reading arrived while the camera was meant to be off");
    }
    camera_.onSample(PoseMeasurement{ratio, "Sit upright."}, camera_.generation());
    QCoreApplication::sendPostedEvents();
    ++figures_.readings;
    expected_.reading(kind, clock_.now());
    drainSaves(true);
    // A save within the last 15 s of readings bounds what a crash can lose.
    if (realLastSave_) {
        // This is 0 when the reading just saved. With readings 0.5 s apart 14.5 s passes, and the
        // reading at 15 s must have saved.
        const double unsaved = real_ - *realLastSave_;
        figures_.longestUnsaved = std::max(figures_.longestUnsaved, unsaved);
        if (unsaved >= saveThrottle) {
            problem("no save for " + std::to_string(unsaved) + " s of readings");
        }
    }
}

void SimulatedWeek::tick() {
    // Called directly, because the script never advances the scheduler that would run it.
    monitor_->tick();
    ++figures_.ticks;
    drainSaves(false);
}

void SimulatedWeek::step(Reading kind) {
    reading(kind);
    // Two readings make a second, so every other one is followed by a tick. The flag is kept
    // between calls, so the rhythm carries on across stretches.
    halfSecond_ = !halfSecond_;
    if (!halfSecond_) {
        tick();
    }
}

void SimulatedWeek::stretch(Reading kind, double seconds) {
    // Rounded to whole readings: 2 s gives four readings and two ticks.
    const auto count = static_cast<long>(std::lround(seconds / interval));
    for (long i = 0; i < count; ++i) {
        step(kind);
    }
}

void SimulatedWeek::work(double seconds) {
    // Upright most of the time, with slouched spells long enough for a few reminders and now
    // and then a few seconds out of the picture. The user types all along.
    idle_.idle = 2;
    std::uniform_int_distribution<int> upright(300, 1200);
    // In a spell of 360 s the slouch is confirmed after 1 s, so with the cool-down over, reminders
    // fall at about 1, 91, 181 and 271 s.
    std::uniform_int_distribution<int> slouched(20, 360);
    std::uniform_int_distribution<int> absent(3, 40);
    std::bernoulli_distribution looksAway(0.3);
    Reading next = Reading::upright;
    double done = 0;
    while (done < seconds) {
        double length = 0;
        switch (next) {
            case Reading::upright:
                length = upright(random_);
                break;
            case Reading::slouched:
                length = slouched(random_);
                break;
            default:
                length = absent(random_);
                break;
        }
        // The last spell is cut so that the spells add up to the time asked for.
        length = std::min(length, seconds - done);
        stretch(next, length);
        done += length;
        // Every second spell is upright; the one between is an absence in three of ten cases and a
        // slouch otherwise.
        next = next == Reading::upright ? (looksAway(random_) ? Reading::absent : Reading::slouched)
                                        : Reading::upright;
    }
}

void SimulatedWeek::post(SystemEvent event) {
    events_.post(event);
    flush();
    drainSaves(false);
}

void SimulatedWeek::lunch(double seconds) {
    // The user gets up: nobody in the picture and no input. After five minutes the tick pauses.
    double away = 0;
    // Gives up after ten minutes, so a pause that never comes is reported below and does not loop
    // for ever.
    while (!monitor_->pauseReasons().contains(pause_reason::away) && away < 2 * 300) {
        away += interval;
        idle_.idle = away;
        step(Reading::absent);
    }
    // The tick comes every second reading, so the pause may fall a step after the full 300 s.
    if (away < 300 || away > 301) {
        problem("the idle pause came after " + std::to_string(away) + " s away");
    }
    if (monitor_->isRunning()) {
        problem("the camera runs during the idle pause");
    }
    expected_.restart();
    // Paused, nothing is credited, so the rest of the hour passes in one go but for a tick.
    pass(seconds - away - 1);
    // For an hour's lunch with the pause at 300 s, 3299 s were just skipped, so 3599 s have passed
    // without input; the last second follows below.
    idle_.idle = seconds - 1;
    tick();
    if (!monitor_->pauseReasons().contains(pause_reason::away)) {
        problem("the idle pause ended while the user was still away");
    }
    // Back at the desk.
    pass(1);
    idle_.idle = 0;
    // The input is noticed only by a tick, which ends the pause and starts the camera again.
    tick();
    cameraStarts();
}

// Lets two reasons for a pause overlap, the locked screen and the absence. The length must be at
// least ten minutes, so that its first half reaches the five minutes of the idle rule.
void SimulatedWeek::lockedMeeting(double seconds) {
    post(SystemEvent::sessionInactive);
    if (monitor_->isRunning()) {
        problem("the camera runs while the screen is locked");
    }
    expected_.restart();
    pass(seconds / 2);
    idle_.idle = seconds / 2;
    tick();  // idle for five minutes and more: away as well
    pass(seconds / 2);
    idle_.idle = 0;
    // Unlocking lifts only the first reason. The absence stays until the next tick, although there
    // is input again.
    post(SystemEvent::sessionActive);
    if (monitor_->isRunning()) {
        problem("the camera started while the user still counted as away");
    }
    tick();
    cameraStarts();
}

// Locks the screen and then suspends, which gives two reasons for the pause that wakeAt() lifts
// one after the other.
void SimulatedWeek::goToSleep() {
    post(SystemEvent::sessionInactive);
    post(SystemEvent::willSleep);
    if (monitor_->isRunning()) {
        problem("the camera runs while the machine sleeps");
    }
    expected_.restart();
}

void SimulatedWeek::wakeAt(WallTime morning) {
    // Suspended: the wall clock moves on, the uptime does not.
    real_ += morning - clock_.now();
    // Only now, because the line above needs the old wall time to work out how long the machine
    // slept.
    clock_.setWall(morning);
    idle_.idle = 0;
    post(SystemEvent::didWake);
    if (monitor_->isRunning()) {
        problem("the camera started on waking while the screen is still locked");
    }
    // The user takes 20 s to unlock the screen. Reporting the camera is left to the caller, since
    // monitoring may be switched off.
    pass(20);
    post(SystemEvent::sessionActive);
}

void SimulatedWeek::bootAt(WallTime time) {
    // Switched off: the wall clock moves on, the uptime starts again from a boot.
    real_ += time - clock_.now();
    clock_.setWall(time);
    // The uptime falls back to a small value, so no monitor may live across this call: quit()
    // comes before and launch() after.
    clock_.setUptime(30);
    idle_.idle = 0;
}

void SimulatedWeek::jumpWall(double seconds) {
    clock_.setWall(clock_.now() + seconds);
    // No real time passes here, so the next reading may save early by real_ while the wall clock
    // says the throttle is over.
    jumpedSinceSave_ = true;
    // A tick that happens to fall right after the change.
    tick();
    if (!monitor_->isRunning()) {
        problem("the camera stopped after the wall clock moved by " + std::to_string(seconds) +
                " s" +
                (monitor_->cameraError() ? ": " + monitor_->cameraError()->toStdString() : ""));
    }
}

// Nine hours on each working day, 8:30 to 17:30 as time passes: 3.5 h of work, an hour's lunch,
// two hours, a ten-minute meeting and 140 minutes. The day number only selects the clock changes,
// which split a block without changing its length.
void SimulatedWeek::workDay(int day) {
    work(3.5 * hour);
    lunch(hour);
    if (day == 5) {
        // A time sync sets the clock back an hour in the afternoon.
        work(hour);
        jumpWall(-hour);
        // Four readings on the new time: the first credits 0 s because its gap is negative, the
        // others 0.5 s each.
        stretch(Reading::upright, 2);
        checkHistory("just after the clock went back an hour");
        work(hour);
    } else {
        work(2 * hour);
    }
    lockedMeeting(10 * minute);
    if (day == 1) {
        // The clock leaps a day ahead and stays there.
        work(50 * minute);
        // The leap is not undone, so Friday's work ends on a clock showing Saturday, and the late
        // session follows that same evening.
        jumpWall(24 * hour);
        // The first of these readings may credit 0.75 s at most, not the day that was skipped.
        stretch(Reading::upright, 2);
        checkHistory("just after the clock leapt a day ahead");
        work(90 * minute);
    } else {
        work(140 * minute);
    }
    checkHistory("at the end of the working day");
}

void SimulatedWeek::run() {
    const auto dayEnd = [this](int day) {
        // The fake camera's log of calls is the script's, not the monitor's: cleared so it does
        // not grow over the week (the camera keeps the generation its reports carry).
        camera_.calls.clear();
        // After days 1 and 4 the monitor has already quit when this is called, so the receiver
        // cannot count on a running one.
        if (onDayEnd) {
            onDayEnd(day);
        }
    };
    // Thursday: the first launch, the welcome flow with its calibration, a working day.
    firstLaunchAt(8, 30);
    workDay(0);
    goToSleep();
    dayEnd(0);

    // Friday, then monitoring off for the weekend and the machine shut down.
    wakeAt(nextLocal(8, 30));
    cameraStarts();
    // The first reading after the night must credit 0 s, which the comparison right after waking
    // would reveal.
    stretch(Reading::upright, 2);
    checkHistory("just after waking");
    workDay(1);
    monitor_->stop();
    drainSaves(false);
    expected_.restart();
    quit();
    dayEnd(1);

    // Saturday: a late session across midnight and the night's daylight-saving change.
    bootAt(nextLocal(23, 40));
    launch();
    monitor_->restoreSession();
    drainSaves(false);
    // stop() was saved on Friday, so restoring the session must leave monitoring off.
    if (monitor_->isRunning()) {
        problem("monitoring switched off came back on at launch");
    }
    monitor_->start();
    drainSaves(false);
    cameraStarts();
    // Taken as a difference of two moments, so the session lasts 3 h 40 min on a plain night and
    // an hour less or more when the clocks change.
    work(nextLocal(3, 20) - clock_.now());
    checkHistory("at the end of the late session");
    monitor_->stop();
    drainSaves(false);
    expected_.restart();
    dayEnd(2);

    // Sunday asleep, monitoring off.
    goToSleep();
    dayEnd(3);

    // Monday: monitoring switched on again; the machine is shut down with it on.
    wakeAt(nextLocal(8, 30, 1));
    if (monitor_->isRunning()) {
        problem("monitoring switched off came back on at waking");
    }
    monitor_->start();
    drainSaves(false);
    cameraStarts();
    workDay(4);
    // No stop() before quitting, so the file still says that monitoring is on and Tuesday's launch
    // can restore it.
    quit();
    dayEnd(4);

    // Tuesday: a fresh boot restores monitoring.
    bootAt(nextLocal(8, 30));
    launch();
    monitor_->restoreSession();
    drainSaves(false);
    // Nothing called start() this time, so a session that was not restored is reported here.
    cameraStarts();
    workDay(5);
    goToSleep();
    dayEnd(5);

    // Wednesday, and the program quits at night.
    wakeAt(nextLocal(8, 30));
    cameraStarts();
    workDay(6);
    goToSleep();
    dayEnd(6);
    quit();
}

// Runs many days of two minutes' work each, to fill the history quickly. With more than 90 days
// the oldest drop out, which checkHistory() allows for. onDayEnd is not called here.
void SimulatedWeek::runShortDays(int count) {
    firstLaunchAt(9, 0);
    for (int day = 0; day < count; ++day) {
        if (day > 0) {
            wakeAt(nextLocal(9, 0));
            cameraStarts();
        }
        work(2 * minute);
        checkHistory("on day " + std::to_string(day + 1));
        goToSleep();
    }
    quit();
}

}  // namespace vertavo::testing
