#pragma once

#include <QString>
#include <QTimeZone>
#include <optional>
#include <utility>

#include "core/clock.h"

namespace vertavo {

// One calendar day's totals.
struct DailySummary {
    QString id;  // day key, e.g. "2025-03-05"
    double goodSeconds = 0;
    double slouchSeconds = 0;
    int nudges = 0;

    DailySummary() = default;
    explicit DailySummary(QString id) : id(std::move(id)) {}

    // The local calendar date of `date`, as "%04d-%02d-%02d"; such keys sort in date order as
    // plain text.
    [[nodiscard]] static QString dayKey(WallTime date);
    // The same in a given time zone.
    [[nodiscard]] static QString dayKey(WallTime date, const QTimeZone& zone);

    [[nodiscard]] double trackedSeconds() const { return goodSeconds + slouchSeconds; }
    // Upright share in whole percent (halves away from zero); absent with nothing tracked.
    [[nodiscard]] std::optional<int> uprightPercent() const;

    friend bool operator==(const DailySummary&, const DailySummary&) = default;
};

}  // namespace vertavo
