#pragma once

#include <QTimeZone>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/detection_state.h"
#include "core/posture_settings.h"
#include "store/calibration.h"
#include "store/daily_summary.h"

namespace vertavo {

// Everything the program keeps across launches.
struct LocalData {
    // Most days kept, and most seconds one call of record() credits.
    static constexpr int maximumDays = 90;
    static constexpr double maximumCreditSeconds = 10;

    PostureSettings settings;
    std::optional<Calibration> calibration;
    bool onboardingComplete = false;
    bool monitoringEnabled = false;
    std::vector<DailySummary> days;  // ascending by id after every record()

    // Credits one analysed frame to its local calendar day: only `good` and `slouching` count;
    // seconds are capped at 10 and non-finite or non-positive ones credit 0. Afterwards the
    // days are sorted and only the 90 greatest keys are kept.
    void record(DetectionState state, double seconds, bool nudge, WallTime date);
    // The same with the day taken in a given time zone.
    void record(DetectionState state, double seconds, bool nudge, WallTime date,
                const QTimeZone& zone);

    friend bool operator==(const LocalData&, const LocalData&) = default;
};

}  // namespace vertavo
