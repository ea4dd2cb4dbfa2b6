#include "store/local_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vertavo {

void LocalData::record(DetectionState state, double seconds, bool nudge, WallTime date,
                       const QTimeZone& zone) {
    if (state != DetectionState::good && state != DetectionState::slouching) {
        return;
    }
    const QString key = DailySummary::dayKey(date, zone);
    auto day = std::find_if(days.begin(), days.end(),
                            [&](const DailySummary& summary) { return summary.id == key; });
    if (day == days.end()) {
        days.emplace_back(key);
        day = days.end() - 1;
    }
    const double amount =
        std::isfinite(seconds) && seconds > 0 ? std::min(seconds, maximumCreditSeconds) : 0.0;
    if (state == DetectionState::good) {
        day->goodSeconds += amount;
    } else {
        day->slouchSeconds += amount;
    }
    // Saturate: a loaded count at the top of the range must not overflow.
    if (nudge && day->nudges < std::numeric_limits<int>::max()) {
        day->nudges += 1;
    }
    std::stable_sort(days.begin(), days.end(),
                     [](const DailySummary& a, const DailySummary& b) { return a.id < b.id; });
    if (days.size() > static_cast<std::size_t>(maximumDays)) {
        days.erase(days.begin(), days.end() - maximumDays);
    }
}

}  // namespace vertavo
