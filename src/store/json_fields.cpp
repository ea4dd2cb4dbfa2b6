#include "store/json_fields.h"

#include <cmath>
#include <limits>

namespace vertavo::json_fields {

namespace {

bool absent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

}  // namespace

Read readDouble(const QJsonObject& object, const QString& key, double& out) {
    const QJsonValue value = object.value(key);
    if (absent(value)) {
        return Read::missing;
    }
    if (!value.isDouble()) {
        return Read::wrongType;
    }
    out = value.toDouble();
    return Read::value;
}

Read readInt(const QJsonObject& object, const QString& key, int& out) {
    double number = 0;
    const Read read = readDouble(object, key, number);
    if (read != Read::value) {
        return read;
    }
    // 2.5 is no integer, and a number beyond int cannot be held.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        return Read::wrongType;
    }
    out = static_cast<int>(number);
    return Read::value;
}

Read readBool(const QJsonObject& object, const QString& key, bool& out) {
    const QJsonValue value = object.value(key);
    if (absent(value)) {
        return Read::missing;
    }
    if (!value.isBool()) {
        return Read::wrongType;
    }
    out = value.toBool();
    return Read::value;
}

Read readString(const QJsonObject& object, const QString& key, QString& out) {
    const QJsonValue value = object.value(key);
    if (absent(value)) {
        return Read::missing;
    }
    if (!value.isString()) {
        return Read::wrongType;
    }
    out = value.toString();
    return Read::value;
}

QString wrongTypeText(const QString& where, const QString& key, const char* what) {
    return QStringLiteral("%1: \"%2\" must be %3").arg(where, key, QString::fromUtf8(what));
}

QString missingText(const QString& where, const QString& key) {
    return QStringLiteral("%1: \"%2\" is missing").arg(where, key);
}

}  // namespace vertavo::json_fields
