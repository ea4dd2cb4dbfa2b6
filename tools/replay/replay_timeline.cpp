/*
 * Replays readings through the posture engine and a daily history, and writes the result as JSON
 * text built by hand. Each reading goes through feed, which updates the engine first, then asks
 * historyCredit_ how many seconds the new state earns and records them. summaryLine only reads
 * what those calls left behind, so it belongs after the last one. Readings must arrive in time
 * order, as credit is worked out from one reading to the next.
 */
#include "replay_timeline.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "store/daily_summary.h"

namespace vertavo {

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 is enough and the error code needs no check. to_chars writes no terminator, hence the
    // string built from the range.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

namespace {

std::string optionalNumber(std::optional<double> value) {
    return value ? jsonNumber(*value) : "null";
}

}  // namespace

ReplayTimeline::ReplayTimeline(PostureSettings settings, WallTime start, const QTimeZone& zone,
                               bool printHints)
    : settings_(settings), start_(start), zone_(zone), printHints_(printHints) {}

WallTime ReplayTimeline::defaultStart() {
    return static_cast<WallTime>(
        QDateTime(QDate(2025, 1, 6), QTime(9, 0), QTimeZone::systemTimeZone()).toSecsSinceEpoch());
}

std::string ReplayTimeline::feed(const ReplayReading& reading) {
    const WallTime now = start_ + reading.t;
    if (readings_ == 0) {
        engine_.beginCalibration(now);  // as the welcome flow does
    }
    ++readings_;
    // Read before sample, which can end the calibration and change the state; the credit rule
    // needs to know how this reading began.
    const bool wasCalibrating = engine_.state() == DetectionState::calibrating;
    const Evaluation evaluation = engine_.sample(reading.ratio, now, settings_);
    const DetectionState state = evaluation.state;

    // An empty result skips record for this reading, nudge included. The interval is validated
    // here so that the credit is not worked out from a raw command-line value.
    if (const std::optional<double> seconds = historyCredit_.credit(
            state, wasCalibrating, now, settings_.validated().sampleInterval)) {
        history_.record(state, *seconds, evaluation.shouldNudge, now, zone_);
    }

    std::string line = "{\"t\":" + jsonNumber(reading.t) +
                       ",\"ratio\":" + optionalNumber(reading.ratio) + ",\"state\":\"" +
                       std::string(name(state)) +
                       "\",\"nudge\":" + (evaluation.shouldNudge ? "true" : "false") +
                       ",\"baseline\":" + optionalNumber(engine_.baseline());
    if (printHints_) {
        line += ",\"hint\":" + (reading.hint ? jsonString(*reading.hint) : std::string("null"));
    }
    return line + "}";
}

std::string ReplayTimeline::summaryLine() const {
    DailySummary total;
    for (const DailySummary& day : history_.days) {
        total.goodSeconds += day.goodSeconds;
        total.slouchSeconds += day.slouchSeconds;
        total.nudges += day.nudges;
    }
    // Worked out from the summed seconds, so a long day weighs more than a short one, which
    // averaging daily percentages would lose.
    const std::optional<int> percent = total.uprightPercent();
    return "{\"summary\":{\"readings\":" + std::to_string(readings_) +
           ",\"goodSeconds\":" + jsonNumber(total.goodSeconds) +
           ",\"slouchSeconds\":" + jsonNumber(total.slouchSeconds) +
           ",\"nudges\":" + std::to_string(total.nudges) +
           ",\"uprightPercent\":" + (percent ? std::to_string(*percent) : std::string("null")) +
           ",\"baseline\":" + optionalNumber(engine_.baseline()) +
           ",\"calibrated\":" + (engine_.baseline() ? "true" : "false") + "}}";
}

void runReplay(const std::vector<ReplayReading>& readings, ReplayTimeline& timeline, bool quiet,
               std::ostream& out) {
    for (const ReplayReading& reading : readings) {
        // Feeds the reading even when quiet, since the summary is built from it.
        const std::string line = timeline.feed(reading);
        if (!quiet) {
            out << line << '\n';
        }
    }
    out << timeline.summaryLine() << '\n';
}

}  // namespace vertavo
