#include "store/daily_summary.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace vertavo {
namespace {

// Far beyond any real clock, yet well inside what QDateTime represents.
constexpr double farestSeconds = 1e14;

// Local time goes through the C library's zone, which is far cheaper per call than building a
// QTimeZone for the system zone (that stats the zone files every time).
QString keyOf(WallTime date, const QTimeZone* zone) {
    // A non-finite time stamp has no day; count it as the epoch rather than convert garbage.
    const double seconds =
        std::isfinite(date) ? std::clamp(date, -farestSeconds, farestSeconds) : 0.0;
    const auto msecs = static_cast<qint64>(std::floor(seconds * 1000.0));
    const QDate day = zone != nullptr && zone->isValid()
                          ? QDateTime::fromMSecsSinceEpoch(msecs, *zone).date()
                          : QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

}  // namespace

QString DailySummary::dayKey(WallTime date) {
    return keyOf(date, nullptr);
}

QString DailySummary::dayKey(WallTime date, const QTimeZone& zone) {
    return keyOf(date, &zone);
}

std::optional<int> DailySummary::uprightPercent() const {
    const double tracked = trackedSeconds();
    if (!(tracked > 0)) {
        return std::nullopt;
    }
    const double share = goodSeconds / tracked * 100.0;
    if (!std::isfinite(share)) {
        return std::nullopt;
    }
    // Totals come from the file as stored; a negative one must not push the share outside
    // 0…100 (or beyond int). std::round rounds halves away from zero.
    return static_cast<int>(std::round(std::clamp(share, 0.0, 100.0)));
}

}  // namespace vertavo
