/*
 * Converts the whole saved record to JSON and back, as an object or as file bytes. The byte
 * functions wrap the object functions and add the JSON text step. Encoding checks its
 * floating-point values before it inserts them, and decoding fills a local record that is handed
 * out only when the last key has been read, so neither direction returns a partial result. Work
 * stops at the first problem, and that one's description reaches the caller.
 */
#include "store/local_data_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

#include "store/json_fields.h"
#include "store/posture_settings_json.h"

namespace vertavo {

using json_fields::Read;

namespace {

// Callers may pass null when they don't want the text; the failure itself travels in the return
// value.
void setError(QString* error, const QString& text) {
    if (error != nullptr) {
        *error = text;
    }
}

// JSON has no infinity or not-a-number; writing one would leave a file that no longer loads.
bool finiteOrFail(double value, const QString& where, QString* error) {
    // Rejects both infinities and not-a-number. On failure `where` names the value, as in
    // "days[3].goodSeconds is not a finite number".
    if (std::isfinite(value)) {
        return true;
    }
    setError(error, QStringLiteral("%1 is not a finite number").arg(where));
    return false;
}

// Reads a required or optional key; `required` turns absence into an error.
template <typename T, typename Reader>
bool readField(const QJsonObject& object, const char* key, T& field, bool required,
               const QString& where, const char* what, Reader reader, QString& problem) {
    // `reader` does the typed access and its three outcomes are turned into success or a text
    // here, so decoders can chain calls with && and stop at the first bad key.
    const QString name = QString::fromLatin1(key);
    switch (reader(object, name, field)) {
        case Read::value:
            return true;
        case Read::missing:
            // An absent optional key counts as success and the caller's starting value stands, so
            // the caller must set that value beforehand.
            if (!required) {
                return true;
            }
            problem = json_fields::missingText(where, name);
            return false;
        case Read::wrongType:
            problem = json_fields::wrongTypeText(where, name, what);
            return false;
    }
    // Reached only if the reader's result matches none of the cases above; that counts as failure.
    return false;
}

// The first three keys are required and the version is optional. The date goes through a separate
// variable because the file counts it from a different starting point than memory does.
std::optional<Calibration> decodeCalibration(const QJsonObject& object, QString& problem) {
    const QString where = QStringLiteral("calibration");
    Calibration calibration;
    // Must be set before the fields are read: a file without the key leaves this 1 in place.
    calibration.metricVersion = 1;  // files from before the version was stored
    double stored = 0;
    const bool ok = readField(object, "baseline", calibration.baseline, true, where, "a number",
                              json_fields::readDouble, problem) &&
                    readField(object, "cameraID", calibration.cameraID, true, where, "a string",
                              json_fields::readString, problem) &&
                    readField(object, "date", stored, true, where, "a number",
                              json_fields::readDouble, problem) &&
                    readField(object, "metricVersion", calibration.metricVersion, false, where,
                              "a whole number", json_fields::readInt, problem);
    if (!ok) {
        return std::nullopt;
    }
    // Undoes the subtraction made when encoding: a stored 60 becomes 978307260, one minute past
    // the reference date.
    calibration.date = stored + referenceDateSince1970;
    return calibration;
}

// All four keys are required. `index` serves only the error text, so a bad third entry is reported
// as days[2].
std::optional<DailySummary> decodeDay(const QJsonObject& object, qsizetype index,
                                      QString& problem) {
    const QString where = QStringLiteral("days[%1]").arg(index);
    DailySummary day;
    const bool ok = readField(object, "id", day.id, true, where, "a string",
                              json_fields::readString, problem) &&
                    readField(object, "goodSeconds", day.goodSeconds, true, where, "a number",
                              json_fields::readDouble, problem) &&
                    readField(object, "slouchSeconds", day.slouchSeconds, true, where, "a number",
                              json_fields::readDouble, problem) &&
                    readField(object, "nudges", day.nudges, true, where, "a whole number",
                              json_fields::readInt, problem);
    if (!ok) {
        return std::nullopt;
    }
    return day;
}

}  // namespace

// A failure part of the way through simply drops the half-built object. The order of the checks
// decides which bad value is reported when there are several.
std::optional<QJsonObject> encodeLocalData(const LocalData& data, QString* error) {
    const PostureSettings& s = data.settings;
    // encodePostureSettings() has no way to report an error, so its three floating-point fields
    // are checked before it is called.
    if (!finiteOrFail(s.sampleInterval, QStringLiteral("settings.sampleInterval"), error) ||
        !finiteOrFail(s.slouchTolerance, QStringLiteral("settings.slouchTolerance"), error) ||
        !finiteOrFail(s.nudgeCooldown, QStringLiteral("settings.nudgeCooldown"), error)) {
        return std::nullopt;
    }
    QJsonObject root;
    root.insert(QStringLiteral("settings"), encodePostureSettings(s));
    // Without a calibration the key is left out altogether, which the decoder reads back as no
    // calibration.
    if (data.calibration) {
        const Calibration& c = *data.calibration;
        // The shifted value is the one checked and written. An infinite or not-a-number date stays
        // so after the subtraction, so checking the result catches it too.
        const double stored = c.date - referenceDateSince1970;
        if (!finiteOrFail(c.baseline, QStringLiteral("calibration.baseline"), error) ||
            !finiteOrFail(stored, QStringLiteral("calibration.date"), error)) {
            return std::nullopt;
        }
        QJsonObject calibration;
        calibration.insert(QStringLiteral("baseline"), c.baseline);
        calibration.insert(QStringLiteral("cameraID"), c.cameraID);
        calibration.insert(QStringLiteral("date"), stored);
        calibration.insert(QStringLiteral("metricVersion"), c.metricVersion);
        root.insert(QStringLiteral("calibration"), calibration);
    }
    root.insert(QStringLiteral("onboardingComplete"), data.onboardingComplete);
    root.insert(QStringLiteral("monitoringEnabled"), data.monitoringEnabled);
    QJsonArray days;
    // Days are written in the order they have in memory. One bad number in any day fails the whole
    // encoding rather than dropping that day.
    for (std::size_t i = 0; i < data.days.size(); ++i) {
        const DailySummary& d = data.days[i];
        const QString where = QStringLiteral("days[%1]").arg(i);
        if (!finiteOrFail(d.goodSeconds, where + QStringLiteral(".goodSeconds"), error) ||
            !finiteOrFail(d.slouchSeconds, where + QStringLiteral(".slouchSeconds"), error)) {
            return std::nullopt;
        }
        QJsonObject day;
        day.insert(QStringLiteral("id"), d.id);
        day.insert(QStringLiteral("goodSeconds"), d.goodSeconds);
        day.insert(QStringLiteral("slouchSeconds"), d.slouchSeconds);
        day.insert(QStringLiteral("nudges"), d.nudges);
        days.append(day);
    }
    root.insert(QStringLiteral("days"), days);
    return root;
}

// An empty object is valid and gives a default LocalData, since each top-level key may be absent
// or null. What is present must have the right type, and days and calibration then have required
// keys of their own.
std::optional<LocalData> decodeLocalData(const QJsonObject& object, QString* error) {
    LocalData data;
    QString problem;
    // Returning std::nullopt lets a caller report the text and leave the function in one
    // statement.
    auto fail = [&](const QString& text) {
        setError(error, text);
        return std::nullopt;
    };

    const QJsonValue settings = object.value(QStringLiteral("settings"));
    if (settings.isObject()) {
        auto decoded = decodePostureSettings(settings.toObject(), &problem);
        if (!decoded) {
            return fail(problem);
        }
        // Replaces the defaults as a whole. With an absent or null key neither branch runs and the
        // default settings remain.
        data.settings = *decoded;
    } else if (!settings.isUndefined() && !settings.isNull()) {
        return fail(json_fields::wrongTypeText(QStringLiteral("data"), QStringLiteral("settings"),
                                               "an object"));
    }

    const QJsonValue calibration = object.value(QStringLiteral("calibration"));
    if (calibration.isObject()) {
        data.calibration = decodeCalibration(calibration.toObject(), problem);
        // This branch runs only when a calibration object was present, so an empty result means a
        // broken object and not a missing calibration.
        if (!data.calibration) {
            return fail(problem);
        }
    } else if (!calibration.isUndefined() && !calibration.isNull()) {
        return fail(json_fields::wrongTypeText(QStringLiteral("data"),
                                               QStringLiteral("calibration"), "an object"));
    }

    const QString where = QStringLiteral("data");
    if (!readField(object, "onboardingComplete", data.onboardingComplete, false, where,
                   "true or false", json_fields::readBool, problem) ||
        !readField(object, "monitoringEnabled", data.monitoringEnabled, false, where,
                   "true or false", json_fields::readBool, problem)) {
        return fail(problem);
    }

    const QJsonValue days = object.value(QStringLiteral("days"));
    if (days.isArray()) {
        const QJsonArray list = days.toArray();
        data.days.reserve(static_cast<std::size_t>(list.size()));
        // Entries keep the file's order, and neither duplicates nor the day limit are checked
        // here. The next record() that credits time sorts and trims the list.
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonValue entry = list.at(i);
            if (!entry.isObject()) {
                // One entry of the wrong kind fails the load instead of being skipped, so a later
                // save can't silently lose that day.
                return fail(QStringLiteral("days[%1] must be an object").arg(i));
            }
            auto day = decodeDay(entry.toObject(), i, problem);
            if (!day) {
                return fail(problem);
            }
            data.days.push_back(std::move(*day));
        }
    } else if (!days.isUndefined() && !days.isNull()) {
        return fail(
            json_fields::wrongTypeText(QStringLiteral("data"), QStringLiteral("days"), "an array"));
    }
    return data;
}

std::optional<QByteArray> encodeLocalDataFile(const LocalData& data, QString* error) {
    auto root = encodeLocalData(data, error);
    if (!root) {
        return std::nullopt;
    }
    return QJsonDocument(*root).toJson(QJsonDocument::Compact);
}

// Three stages can fail, each with its own text: the bytes aren't JSON, the JSON isn't an object
// (a bare array, for instance), or the object's contents don't fit.
std::optional<LocalData> decodeLocalDataFile(const QByteArray& bytes, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        setError(error, QStringLiteral("not valid JSON at offset %1: %2")
                            .arg(parse.offset)
                            .arg(parse.errorString()));
        return std::nullopt;
    }
    if (!document.isObject()) {
        setError(error, QStringLiteral("the file does not hold a JSON object"));
        return std::nullopt;
    }
    return decodeLocalData(document.object(), error);
}

}  // namespace vertavo
