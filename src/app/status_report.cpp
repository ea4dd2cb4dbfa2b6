/*
 * Reads the monitor through a const reference and lays the result out as one JSON object, with the
 * day's figures nested under "today". Optional values that are empty become JSON null, so each key
 * is present in every report.
 */
#include "app/status_report.h"

#include <QJsonArray>
#include <QJsonValue>

#include "monitor/posture_monitor.h"

namespace vertavo {

QJsonObject statusReport(const PostureMonitor& monitor) {
    QJsonArray reasons;
    // Keeps the order the monitor gives; no reasons yields an empty array, not null.
    for (const QString& reason : monitor.pauseReasons()) {
        reasons.append(reason);
    }
    // Held by value so that the four figures below come from the same summary.
    const DailySummary today = monitor.today();
    // The test below is on presence, not value: 0 percent is reported as 0, and only an empty
    // optional as null.
    const std::optional<int> upright = today.uprightPercent();
    const QJsonObject todayObject{
        {QStringLiteral("goodSeconds"), today.goodSeconds},
        {QStringLiteral("slouchSeconds"), today.slouchSeconds},
        {QStringLiteral("nudges"), today.nudges},
        {QStringLiteral("uprightPercent"), upright ? QJsonValue(*upright) : QJsonValue()},
    };
    // A string_view need not end in a zero byte, so its length is passed on explicitly.
    const std::string_view state = name(monitor.state());
    return QJsonObject{
        {QStringLiteral("state"),
         QString::fromLatin1(state.data(), static_cast<qsizetype>(state.size()))},
        {QStringLiteral("isRunning"), monitor.isRunning()},
        {QStringLiteral("pauseReasons"), reasons},
        {QStringLiteral("statusTitle"), monitor.statusTitle()},
        {QStringLiteral("statusDetail"), monitor.statusDetail()},
        {QStringLiteral("isCalibrated"), monitor.isCalibrated()},
        {QStringLiteral("calibrationProgress"), monitor.calibrationProgress()},
        {QStringLiteral("cameraReady"), monitor.cameraReady()},
        {QStringLiteral("cameraError"),
         monitor.cameraError() ? QJsonValue(*monitor.cameraError()) : QJsonValue()},
        {QStringLiteral("storageError"),
         monitor.storageError() ? QJsonValue(*monitor.storageError()) : QJsonValue()},
        {QStringLiteral("onboardingComplete"), monitor.onboardingComplete()},
        {QStringLiteral("today"), todayObject},
    };
}

}  // namespace vertavo
