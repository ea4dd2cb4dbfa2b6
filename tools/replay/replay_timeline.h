#pragma once

#include <QTimeZone>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/history_credit.h"
#include "core/posture_engine.h"
#include "core/posture_settings.h"
#include "store/local_data.h"

namespace vertavo {

// One reading of a replay: its time in seconds from the start, the face-position ratio if the
// frame held a usable face, and an optional hint (printed only when asked for).
struct ReplayReading {
    double t = 0;
    std::optional<double> ratio;
    std::optional<std::string> hint;
};

// Runs readings through the real engine and credits their time to a real history, the way the
// monitor does for camera frames, and writes one JSON object per reading.
class ReplayTimeline {
  public:
    // Reading t happens at `start` + t; history days are calendar days in `zone`.
    ReplayTimeline(PostureSettings settings, WallTime start,
                   const QTimeZone& zone = QTimeZone::systemTimeZone(), bool printHints = false);

    // 2025-01-06 09:00:00 in the local time zone: far from midnight, so a short replay stays on
    // one day wherever it runs.
    [[nodiscard]] static WallTime defaultStart();

    // Feeds one reading (a calibration begins with the first) and returns its JSON line,
    // without the line break.
    std::string feed(const ReplayReading& reading);
    // {"summary":{…}} over every day of the history.
    [[nodiscard]] std::string summaryLine() const;

    [[nodiscard]] const PostureEngine& engine() const { return engine_; }
    [[nodiscard]] const LocalData& history() const { return history_; }
    [[nodiscard]] int readings() const { return readings_; }

  private:
    PostureSettings settings_;
    WallTime start_;
    QTimeZone zone_;
    bool printHints_;
    PostureEngine engine_;
    LocalData history_;
    HistoryCredit historyCredit_;
    int readings_ = 0;
};

// Feeds every reading and writes the JSON lines (or, quiet, only the summary) to `out`.
void runReplay(const std::vector<ReplayReading>& readings, ReplayTimeline& timeline, bool quiet,
               std::ostream& out);

// JSON text of a finite double in its shortest exact form (non-finite gives null), and of a
// string with the escapes JSON needs.
std::string jsonNumber(double value);
std::string jsonString(const std::string& text);

}  // namespace vertavo
