/*
 * Turns the posture settings into a JSON object and back. Encoding writes a fixed set of keys and
 * can't fail. Decoding starts from default settings and lets each key that is present overwrite
 * its field, with one flag carrying success along: after the first wrong type the remaining reads
 * are skipped, and that key's description is what the caller gets.
 */
#include "store/posture_settings_json.h"

#include "core/notch_alert_appearance.h"
#include "store/json_fields.h"

namespace vertavo {

using json_fields::Read;

QJsonObject encodePostureSettings(const PostureSettings& settings) {
    QJsonObject object;
    // The presence of this key tells the decoder not to migrate. Without it, someone who
    // deliberately chose 2.5 and 4 would find them replaced at the next load.
    object.insert(QStringLiteral("detectionVersion"), 2);
    object.insert(QStringLiteral("sampleInterval"), settings.sampleInterval);
    object.insert(QStringLiteral("consecutiveBadSamplesThreshold"),
                  settings.consecutiveBadSamplesThreshold);
    object.insert(QStringLiteral("slouchTolerance"), settings.slouchTolerance);
    object.insert(QStringLiteral("nudgeCooldown"), settings.nudgeCooldown);
    object.insert(QStringLiteral("notificationsEnabled"), settings.notificationsEnabled);
    object.insert(QStringLiteral("notchAlertsEnabled"), settings.notchAlertsEnabled);
    object.insert(QStringLiteral("systemNotificationsEnabled"),
                  settings.systemNotificationsEnabled);
    object.insert(QStringLiteral("soundEnabled"), settings.soundEnabled);
    object.insert(QStringLiteral("idlePauseEnabled"), settings.idlePauseEnabled);
    // A string view need not end in a null character, so its length is passed along with the
    // pointer.
    const std::string_view raw = rawValue(settings.notchAlertAppearance);
    object.insert(QStringLiteral("notchAlertAppearance"),
                  QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    return object;
}

std::optional<PostureSettings> decodePostureSettings(const QJsonObject& object, QString* error) {
    const QString where = QStringLiteral("settings");
    QString problem;
    // Returns false so that it can stand on the right of || in the readers below: the text is
    // built only when the type was wrong.
    auto fail = [&](const QString& key, const char* what) {
        problem = json_fields::wrongTypeText(where, key, what);
        return false;
    };
    // A missing key passes as well as a good value; only a wrong type fails. The default then
    // stays in the field.
    auto number = [&](const char* key, double& field) {
        return json_fields::readDouble(object, QString::fromLatin1(key), field) !=
                   Read::wrongType ||
               fail(QString::fromLatin1(key), "a number");
    };
    auto flag = [&](const char* key, bool& field) {
        return json_fields::readBool(object, QString::fromLatin1(key), field) != Read::wrongType ||
               fail(QString::fromLatin1(key), "true or false");
    };

    PostureSettings settings;  // absent or null keys keep these defaults
    const QString thresholdKey = QStringLiteral("consecutiveBadSamplesThreshold");
    // The interval and the threshold are read before the rest because the migration below needs
    // both.
    bool ok = number("sampleInterval", settings.sampleInterval);
    if (ok && json_fields::readInt(object, thresholdKey, settings.consecutiveBadSamplesThreshold) ==
                  Read::wrongType) {
        ok = fail(thresholdKey, "a whole number");
    }
    // Files from before the detection defaults changed carry the old pair; give them the new.
    if (ok && !object.contains(QStringLiteral("detectionVersion")) &&
        settings.sampleInterval == 2.5 && settings.consecutiveBadSamplesThreshold == 4) {
        // Both values must match: 2.5 with 4 becomes 0.5 with 2, while 2.5 with 3 is kept. The
        // comparison can be exact because 2.5 has an exact binary form. Only the version key's
        // presence is tested, so its value and type don't matter.
        settings.sampleInterval = 0.5;
        settings.consecutiveBadSamplesThreshold = 2;
    }
    // `ok` comes first in each of these lines, so a failed read stops later ones from replacing
    // the first description.
    ok = ok && number("slouchTolerance", settings.slouchTolerance);
    ok = ok && number("nudgeCooldown", settings.nudgeCooldown);
    ok = ok && flag("notificationsEnabled", settings.notificationsEnabled);
    ok = ok && flag("notchAlertsEnabled", settings.notchAlertsEnabled);
    ok = ok && flag("systemNotificationsEnabled", settings.systemNotificationsEnabled);
    ok = ok && flag("soundEnabled", settings.soundEnabled);
    ok = ok && flag("idlePauseEnabled", settings.idlePauseEnabled);
    if (ok) {
        const QString appearanceKey = QStringLiteral("notchAlertAppearance");
        QString word;
        switch (json_fields::readString(object, appearanceKey, word)) {
            case Read::missing:
                // Set explicitly, so the result here doesn't depend on what a default
                // PostureSettings holds.
                settings.notchAlertAppearance = NotchAlertAppearance::system;
                break;
            case Read::value: {
                // The view passed on points into this array, so the array must be a named variable
                // that outlives the call.
                const QByteArray utf8 = word.toUtf8();
                settings.notchAlertAppearance = notchAlertAppearanceFromString(
                    std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
                break;
            }
            case Read::wrongType:
                ok = fail(appearanceKey, "a string");
                break;
        }
    }
    // `error` is written only on failure; after a success the caller's string is untouched.
    if (!ok) {
        if (error != nullptr) {
            *error = problem;
        }
        return std::nullopt;
    }
    // Whatever the file says, a record in memory carries the current detection defaults.
    settings.detectionVersion = 2;
    return settings;
}

}  // namespace vertavo
