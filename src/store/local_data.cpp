/*
 * Adds analysed time to a list of per-day summaries. Both record() overloads ignore states other
 * than good and slouching, turn the moment into a day key, and pass the list to credit(). That
 * finds or appends the day, adds seconds and nudge, then restores the key order before trimming
 * the list to its limit.
 */
#include "store/local_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vertavo {

namespace {

bool counts(DetectionState state) {
    return state == DetectionState::good || state == DetectionState::slouching;
}

bool byId(const DailySummary& a, const DailySummary& b) {
    return a.id < b.id;
}

void credit(std::vector<DailySummary>& days, DetectionState state, double seconds, bool nudge,
            const QString& key) {
    auto day = std::find_if(days.begin(), days.end(),
                            [&](const DailySummary& summary) { return summary.id == key; });
    if (day == days.end()) {
        days.emplace_back(key);
        // Appending may move the vector's storage and leaves the old end iterator invalid, so the
        // new day is located afresh.
        day = days.end() - 1;
    }
    const double amount = std::isfinite(seconds) && seconds > 0
                              ? std::min(seconds, LocalData::maximumCreditSeconds)
                              : 0.0;
    if (state == DetectionState::good) {
        day->goodSeconds += amount;
    } else {
        day->slouchSeconds += amount;
    }
    // Saturate: a loaded count at the top of the range must not overflow.
    if (nudge && day->nudges < std::numeric_limits<int>::max()) {
        day->nudges += 1;
    }
    // Almost always already in order; a stable sort of a sorted list would change nothing.
    if (!std::is_sorted(days.begin(), days.end(), byId)) {
        std::stable_sort(days.begin(), days.end(), byId);
    }
    if (days.size() > static_cast<std::size_t>(LocalData::maximumDays)) {
        // Relies on the sort above: the front holds the smallest keys. With 91 days one is
        // dropped, which can be the day just credited if its key is the smallest.
        days.erase(days.begin(), days.end() - LocalData::maximumDays);
    }
}

}  // namespace

void LocalData::record(DetectionState state, double seconds, bool nudge, WallTime date) {
    if (counts(state)) {
        credit(days, state, seconds, nudge, DailySummary::dayKey(date));
    }
}

void LocalData::record(DetectionState state, double seconds, bool nudge, WallTime date,
                       const QTimeZone& zone) {
    if (counts(state)) {
        credit(days, state, seconds, nudge, DailySummary::dayKey(date, zone));
    }
}

}  // namespace vertavo
