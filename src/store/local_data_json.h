#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "store/local_data.h"

namespace vertavo {

// Seconds between 1970-01-01 and 2001-01-01 00:00:00 UTC: the file counts time stamps from the
// later date.
inline constexpr double referenceDateSince1970 = 978307200.0;

// The root object of the data file. Fails (with `error`) for a value JSON cannot hold, such as
// a non-finite number.
[[nodiscard]] std::optional<QJsonObject> encodeLocalData(const LocalData& data,
                                                         QString* error = nullptr);
// Strict types: a wrong JSON type anywhere, or a missing required key, fails the whole record.
[[nodiscard]] std::optional<LocalData> decodeLocalData(const QJsonObject& object,
                                                       QString* error = nullptr);

// The file's bytes: compact UTF-8 JSON.
[[nodiscard]] std::optional<QByteArray> encodeLocalDataFile(const LocalData& data,
                                                            QString* error = nullptr);
[[nodiscard]] std::optional<LocalData> decodeLocalDataFile(const QByteArray& bytes,
                                                           QString* error = nullptr);

}  // namespace vertavo
