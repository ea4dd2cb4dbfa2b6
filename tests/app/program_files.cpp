/*
 * Prepares and inspects the files a test shares with the program: the JSON data file and a folder
 * of camera frames. Everything written goes through writeFile(), and JSON is read through
 * readFile(), so a file that can't be opened ends up as an empty optional rather than a separate
 * error. dataFileObject() builds what is stored before a launch, while number() and
 * historyTotals() take values out of what was read.
 */
#include "app/program_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace vertavo::testing {

bool writeFile(const QString& file, const QByteArray& bytes) {
    // The result is not checked because a folder that could not be made lets open() fail below.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // A short write counts as failure too.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool writeJsonFile(const QString& file, const QJsonObject& object) {
    return writeFile(file, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> readJsonFile(const QString& file) {
    // A missing file gives empty bytes, which parse to a null document and so fail isObject().
    const QJsonDocument document = QJsonDocument::fromJson(readFile(file));
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<double> number(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QString::fromLatin1(key));
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return value.toDouble();
}

QJsonObject dataFileObject(const QJsonObject& settings, bool onboardingComplete,
                           bool monitoringEnabled) {
    QJsonObject stored{
        {QStringLiteral("detectionVersion"), 2},
        {QStringLiteral("sampleInterval"), 0.5},
        {QStringLiteral("consecutiveBadSamplesThreshold"), 2},
        {QStringLiteral("slouchTolerance"), 0.18},
        {QStringLiteral("nudgeCooldown"), 90},
        {QStringLiteral("notificationsEnabled"), true},
        {QStringLiteral("notchAlertsEnabled"), true},
        {QStringLiteral("systemNotificationsEnabled"), false},
        {QStringLiteral("soundEnabled"), false},
        {QStringLiteral("idlePauseEnabled"), true},
        {QStringLiteral("notchAlertAppearance"), QStringLiteral("system")},
    };
    // insert() replaces a default of the same key and adds keys the defaults lack.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        stored.insert(it.key(), it.value());
    }
    return QJsonObject{
        {QStringLiteral("settings"), stored},
        {QStringLiteral("onboardingComplete"), onboardingComplete},
        {QStringLiteral("monitoringEnabled"), monitoringEnabled},
        {QStringLiteral("days"), QJsonArray()},
    };
}

HistoryTotals historyTotals(const QJsonObject& data) {
    HistoryTotals totals;
    // Without a "days" array the loop runs zero times and the totals stay 0.
    const QJsonArray days = data.value(QStringLiteral("days")).toArray();
    for (const auto& day : days) {
        const QJsonObject d = day.toObject();
        totals.goodSeconds += d.value(QStringLiteral("goodSeconds")).toDouble();
        totals.slouchSeconds += d.value(QStringLiteral("slouchSeconds")).toDouble();
        totals.nudges += d.value(QStringLiteral("nudges")).toInt();
    }
    return totals;
}

bool writeGreyFrames(const QString& folder, int count) {
    constexpr int width = 64;
    constexpr int height = 48;
    // The size in this header must match width and height: 64 * 48 * 3 = 9216 bytes of pixels
    // follow.
    QByteArray image = QByteArrayLiteral("P6\n64 48\n255\n");
    image.append(QByteArray(qsizetype{width} * height * 3, static_cast<char>(128)));
    for (int i = 0; i < count; ++i) {
        // Padding to four digits keeps name order equal to frame order: 7 becomes frame-0007.ppm,
        // before frame-0010.ppm.
        if (!writeFile(QDir(folder).filePath(
                           QStringLiteral("frame-%1.ppm").arg(i, 4, 10, QLatin1Char('0'))),
                       image)) {
            return false;
        }
    }
    return true;
}

}  // namespace vertavo::testing
