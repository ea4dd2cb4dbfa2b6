#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "core/posture_settings.h"

namespace vertavo {

// The settings object of the data file: all eleven keys, detectionVersion always 2.
[[nodiscard]] QJsonObject encodePostureSettings(const PostureSettings& settings);

// Lenient reading: absent or null keys take their defaults, the old 2.5 s / 4 readings pair
// is migrated, unknown appearance words give `system`. A present value of the wrong JSON type
// fails; `error` (if given) then receives a description naming the key. Numbers are not
// clamped here; validated() does that where they are used.
[[nodiscard]] std::optional<PostureSettings> decodePostureSettings(const QJsonObject& object,
                                                                   QString* error = nullptr);

}  // namespace vertavo
