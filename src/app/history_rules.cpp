#include "app/history_rules.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vertavo::history_rules {
namespace {

// Far beyond any real clock, yet well inside what QDateTime represents.
constexpr double farthestSeconds = 1e14;

// `zone` null means local time.
std::vector<DailySummary> weekIn(const std::vector<DailySummary>& days, WallTime now,
                                 const QTimeZone* zone) {
    std::vector<DailySummary> result;
    // A clock reading that is not finite or is too large gives an empty week; past this check the
    // milliseconds are at most 1e17, which fits a qint64.
    if (!std::isfinite(now) || std::abs(now) > farthestSeconds) {
        return result;
    }
    // floor rounds back in time on both sides of 1970: -0.0005 s becomes -1 ms, where a plain cast
    // would give 0.
    const auto msecs = static_cast<qint64>(std::floor(now * 1000.0));
    const QDateTime moment = zone != nullptr ? QDateTime::fromMSecsSinceEpoch(msecs, *zone)
                                             : QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    // Stepping by calendar days rather than by 24 hours keeps the dates distinct across clock
    // changes: at 23:30 on a 25-hour day, 24 hours earlier is 00:30 on the same date.
    for (int back = 6; back >= 0; --back) {
        // The same time of day, `back` calendar days earlier.
        const QDateTime date = moment.addDays(-back);
        if (!date.isValid()) {
            continue;
        }
        const WallTime stamp = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
        const QString key =
            zone != nullptr ? DailySummary::dayKey(stamp, *zone) : DailySummary::dayKey(stamp);
        // If two summaries share a key, the first one is used.
        const auto stored = std::find_if(days.begin(), days.end(),
                                         [&](const DailySummary& day) { return day.id == key; });
        result.push_back(stored != days.end() ? *stored : DailySummary(key));
    }
    return result;
}

}  // namespace

std::vector<DailySummary> week(const std::vector<DailySummary>& days, WallTime now,
                               const QTimeZone& zone) {
    return weekIn(days, now, &zone);
}

std::vector<DailySummary> week(const std::vector<DailySummary>& days, WallTime now) {
    return weekIn(days, now, nullptr);
}

bool showsEmptyState(const std::vector<DailySummary>& days) {
    // Written as "equal to 0" so that a total that is not a number counts as tracked.
    return std::all_of(days.begin(), days.end(),
                       [](const DailySummary& day) { return day.trackedSeconds() == 0; });
}

QString uprightText(const DailySummary& day) {
    const std::optional<int> percent = day.uprightPercent();
    // This tests for a missing value, not for zero: a day with 0 percent still reads "0% upright".
    if (!percent) {
        return QStringLiteral("No readings");
    }
    return QString::number(*percent) + QStringLiteral("% upright");
}

QString countText(long long count, const QString& singular, const QString& plural) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

QString remindersText(const DailySummary& day) {
    return countText(day.nudges, QStringLiteral("reminder"), QStringLiteral("reminders"));
}

QString chartCategory(const QString& dayKey) {
    return dayKey.right(5);
}

double chartMinutes(double seconds) {
    return std::isfinite(seconds) ? seconds / 60.0 : 0.0;
}

namespace {
constexpr double minimumChartSpan = 10;
}  // namespace

ChartScale chartScale(const std::vector<DailySummary>& week) {
    double lowest = 0;
    double highest = 0;
    for (const DailySummary& day : week) {
        // A stacked series piles positive values up from 0 and negative ones down from it.
        double up = 0;
        double down = 0;
        for (const double minutes :
             {chartMinutes(day.goodSeconds), chartMinutes(day.slouchSeconds)}) {
            (minutes > 0 ? up : down) += minutes;
        }
        highest = std::max(highest, up);
        lowest = std::min(lowest, down);
    }
    if (!std::isfinite(highest) || !std::isfinite(lowest)) {
        return {};
    }
    // Half a second of reading must not fill the chart: the axis spans at least 10 minutes.
    highest = std::max(highest, minimumChartSpan + lowest);
    const double span = highest - lowest;
    double step = 1;
    while (step * 5 < span) {
        for (const double factor : {2.0, 2.5, 2.0}) {
            step *= factor;
            if (step * 5 >= span) {
                break;
            }
        }
    }
    return {std::floor(lowest / step) * step, std::ceil(highest / step) * step, step};
}

}  // namespace vertavo::history_rules
