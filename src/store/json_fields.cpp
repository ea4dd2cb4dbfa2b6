#include "store/json_fields.h"

#include <algorithm>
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
    // 2.5 is no integer. Whole numbers are the file's 64-bit integers; one beyond int can only
    // be a hand edit and is held at int's limit rather than failing the whole file: a threshold
    // or a metric version keeps its outcome, and a reminder count stops where record() would.
    constexpr double int64Limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(number) || std::trunc(number) != number || number < -int64Limit ||
        number >= int64Limit) {
        return Read::wrongType;
    }
    out = static_cast<int>(std::clamp<double>(number, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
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
