#pragma once

#include <QString>
#include <QTimeZone>
#include <vector>

#include "core/clock.h"
#include "store/daily_summary.h"

// The rules the History tab draws by, kept apart from its widgets so they can be tabled.
namespace vertavo::history_rules {

// The last seven calendar days including today, oldest first: the stored summary of each day,
// or a zero summary under its key. A day the calendar cannot form is left out.
[[nodiscard]] std::vector<DailySummary> week(const std::vector<DailySummary>& days, WallTime now,
                                             const QTimeZone& zone);
// The same in the local time zone.
[[nodiscard]] std::vector<DailySummary> week(const std::vector<DailySummary>& days, WallTime now);

// True when no retained day (not only this week's) has tracked time; a total that is not a
// number counts as tracked.
[[nodiscard]] bool showsEmptyState(const std::vector<DailySummary>& days);

// "67% upright", or "No readings" with nothing tracked.
[[nodiscard]] QString uprightText(const DailySummary& day);
// A count with its noun: "1 reminder", "0 reminders", "12 reminders". The one plural rule of
// the program's texts.
[[nodiscard]] QString countText(long long count, const QString& singular, const QString& plural);
// "0 reminders", "1 reminder", "12 reminders".
[[nodiscard]] QString remindersText(const DailySummary& day);

// A chart category: the month and day of a day key ("03-05" for 2025-03-05).
[[nodiscard]] QString chartCategory(const QString& dayKey);
// A bar's height: seconds in minutes, not rounded; a total that is not a number has no bar.
[[nodiscard]] double chartMinutes(double seconds);

// The minutes axis: from the deepest negative stack (a hand-edited total) or 0 up to the
// tallest positive stack, each day's bars stacked as drawn, and never less than 0 to 10 minutes;
// its ends are whole steps of 1, 2 or 5 times a power of ten, at most five steps apart.
struct ChartScale {
    double lowest = 0;
    double highest = 10;
    double step = 2;
};
[[nodiscard]] ChartScale chartScale(const std::vector<DailySummary>& week);

}  // namespace vertavo::history_rules
