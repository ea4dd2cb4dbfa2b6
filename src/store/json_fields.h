#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Strict readers of one key of a JSON object, shared by the decoders of this library.
namespace vertavo::json_fields {

enum class Read {
    missing,  // absent or null
    value,
    wrongType,
};

// A JSON number (integral or not).
Read readDouble(const QJsonObject& object, const QString& key, double& out);
// A JSON number that is a whole number within the range of a 64-bit integer, held at the
// limits of int.
Read readInt(const QJsonObject& object, const QString& key, int& out);
Read readBool(const QJsonObject& object, const QString& key, bool& out);
Read readString(const QJsonObject& object, const QString& key, QString& out);

// "<where>: \"<key>\" must be <what>"
QString wrongTypeText(const QString& where, const QString& key, const char* what);
QString missingText(const QString& where, const QString& key);

}  // namespace vertavo::json_fields
