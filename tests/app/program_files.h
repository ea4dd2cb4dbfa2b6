#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vertavo::testing {

bool writeFile(const QString& file, const QByteArray& bytes);  // creates the folder
QByteArray readFile(const QString& file);
bool writeJsonFile(const QString& file, const QJsonObject& object);
// The file's JSON object; nothing when it is missing or holds no JSON object.
std::optional<QJsonObject> readJsonFile(const QString& file);

// The number under `key`; nothing when it is missing or not a number.
std::optional<double> number(const QJsonObject& object, const char* key);

// A data file as the program stores it: the settings (keys given in `settings` override the
// defaults of a fresh file), the two flags, and no history.
QJsonObject dataFileObject(const QJsonObject& settings, bool onboardingComplete,
                           bool monitoringEnabled);

// The totals of every day in a data file, summed.
struct HistoryTotals {
    double goodSeconds = 0;
    double slouchSeconds = 0;
    int nudges = 0;
};
HistoryTotals historyTotals(const QJsonObject& data);

// `count` small grey images (frame-0000.ppm, …): a camera that sees nobody.
bool writeGreyFrames(const QString& folder, int count);

}  // namespace vertavo::testing
