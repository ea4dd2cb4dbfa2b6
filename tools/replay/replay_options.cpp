/*
 * Turns the ratio form of the command line into settings for a run, in two steps that the caller
 * takes in order. parseReplayOptions leaves each setting that was not given empty, so
 * resolveSettings can tell an absent flag from a value and lay only the given ones over the
 * settings file or the defaults. Both report failure as text in an error field, to be looked at
 * before the rest of the result is used.
 */
#include "replay_options.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>

#include "ratio_file_reader.h"
#include "store/local_data_json.h"

namespace vertavo {

const char* replayUsage() {
    return "Usage: vertavo-replay --ratios FILE [--interval S] [--tolerance T] [--threshold N]\n"
           "                      [--cooldown S] [--settings DATA.json] [--quiet]\n";
}

// Repeats facts that live in code elsewhere: the start time set by ReplayTimeline::defaultStart,
// and the keys and their order as ReplayTimeline::feed and summaryLine write them. A change to
// either has to be carried into this text.
const char* replayHelp() {
    return R"(Usage: vertavo-replay --ratios FILE [--interval S] [--tolerance T] [--threshold N]
                      [--cooldown S] [--settings DATA.json] [--quiet]

Runs the posture engine and the daily history of Vertavo on a file of face-position ratios,
without a camera, and prints what they make of it as JSON Lines.

Input
  --ratios FILE         One reading per line: "t ratio". t is in seconds and increases from
                        line to line; ratio is a number, or "-" for a frame without a usable
                        face. Blank lines and lines starting with "#" are skipped.

Settings (the defaults unless given; the engine brings every number into its range)
  --settings DATA.json  Use the settings object of a Vertavo data file, read as Vertavo reads
                        it (~/.local/share/Orvanta/data.json is the user's own).
  --interval S          sampleInterval, seconds between analysed frames.
  --tolerance T         slouchTolerance, the drop below the baseline (a fraction) that is bad.
  --threshold N         consecutiveBadSamplesThreshold, bad readings in a row that confirm
                        slouching.
  --cooldown S          nudgeCooldown, least seconds between two reminders.
  The flags override the settings file.

Output
  --quiet               Print only the summary line.
  --help                Show this text.

How the readings are replayed
  A calibration begins at the first reading, as in the welcome window. Every line is one
  reading at its own time t; nothing is skipped or throttled. Reading t happens at
  2025-01-06 09:00:00 local time plus t seconds, and the history credits it to that local
  calendar day. A reading classified good or slouching credits the seconds since the previous
  such reading, at most 1.5 x the interval; the first one after a start, a calibration or a
  reading without a face credits 0 s; readings while calibrating credit nothing. One reading
  never credits more than 10 s.

  Each reading prints one line:
    {"t":0.5,"ratio":0.61,"state":"good","nudge":false,"baseline":0.6}
  ratio is null for "-"; state is needsCalibration, calibrating, good, slouching, noPerson or
  calibrationFailed; nudge is true when the reading fires a reminder; baseline is the engine's
  baseline after the reading (null until a calibration succeeds).
  The last line sums up the history's days (the 90 most recent are kept):
    {"summary":{"readings":N,"goodSeconds":S,"slouchSeconds":S,"nudges":N,
                "uprightPercent":N,"baseline":B,"calibrated":true}}
  uprightPercent is rounded, halves away from zero, and null when nothing was credited;
  calibrated tells whether a baseline exists at the end.

Exit status
  0 on success. 2 for a bad command line or input: the reason goes to stderr (naming the line
  of a malformed reading) and nothing is printed on stdout.
)";
}

// Scans for --help first, before any argument is checked, so a line such as "--bogus --help"
// yields help and no error. The second pass stops at the first problem. A flag given twice keeps
// its last value.
ParsedReplayOptions parseReplayOptions(const std::vector<std::string>& arguments) {
    ParsedReplayOptions parsed;
    ReplayOptions& options = parsed.options;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return parsed;
        }
    }
    auto fail = [&](const std::string& what) {
        parsed.error = what;
        return parsed;
    };
    // Tracks that the flag was seen, since an empty path given to --ratios is accepted here and
    // ratiosPath alone would not tell the two cases apart.
    bool haveRatios = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "--quiet") {
            options.quiet = true;
            continue;
        }
        // Each name listed here needs its own branch below: the last else stores whatever is left
        // in cooldown.
        const bool takesValue = flag == "--ratios" || flag == "--settings" ||
                                flag == "--interval" || flag == "--tolerance" ||
                                flag == "--threshold" || flag == "--cooldown";
        if (!takesValue) {
            return fail("unknown argument \"" + flag + "\"");
        }
        if (i + 1 >= arguments.size()) {
            return fail(flag + " needs a value");
        }
        // Takes the next argument whatever it looks like, so "--ratios --quiet" reads a file named
        // --quiet. Advancing i keeps the value from being examined as a flag.
        const std::string& value = arguments[++i];
        if (flag == "--ratios") {
            options.ratiosPath = value;
            haveRatios = true;
        } else if (flag == "--settings") {
            options.settingsPath = value;
        } else if (flag == "--threshold") {
            const std::optional<double> number = parseFiniteNumber(value);
            // The range is tested before the cast because converting a double outside int's range
            // is undefined. 2.5 truncates to 2 and is refused, 3.0 passes as 3, and 2147483648 is
            // one above the largest 32-bit int.
            if (!number || std::trunc(*number) != *number ||
                *number < std::numeric_limits<int>::min() ||
                *number > std::numeric_limits<int>::max()) {
                return fail("--threshold needs a whole number, got \"" + value + "\"");
            }
            options.threshold = static_cast<int>(*number);
        } else {
            const std::optional<double> number = parseFiniteNumber(value);
            if (!number) {
                return fail(flag + " needs a number, got \"" + value + "\"");
            }
            (flag == "--interval"    ? options.interval
             : flag == "--tolerance" ? options.tolerance
                                     : options.cooldown) = *number;
        }
    }
    if (!haveRatios) {
        return fail("--ratios FILE is required");
    }
    return parsed;
}

// The flags override the file field by field: with sampleInterval 5 in the file, --interval 2
// gives 2 and no --interval leaves 5. On an error settings still holds the defaults, as nothing is
// copied in before the file has been decoded.
ResolvedSettings resolveSettings(const ReplayOptions& options) {
    ResolvedSettings resolved;
    if (options.settingsPath) {
        const QString path = QString::fromStdString(*options.settingsPath);
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
            resolved.error = *options.settingsPath + ": cannot be read";
            return resolved;
        }
        QString problem;
        const auto data = decodeLocalDataFile(file.readAll(), &problem);
        if (!data) {
            resolved.error = *options.settingsPath + ": " + problem.toStdString();
            return resolved;
        }
        resolved.settings = data->settings;
    }
    // Stored as given, with no range check; ReplayTimeline::feed calls validated() itself where it
    // needs the interval.
    PostureSettings& s = resolved.settings;
    s.sampleInterval = options.interval.value_or(s.sampleInterval);
    s.slouchTolerance = options.tolerance.value_or(s.slouchTolerance);
    s.consecutiveBadSamplesThreshold = options.threshold.value_or(s.consecutiveBadSamplesThreshold);
    s.nudgeCooldown = options.cooldown.value_or(s.nudgeCooldown);
    return resolved;
}

}  // namespace vertavo
