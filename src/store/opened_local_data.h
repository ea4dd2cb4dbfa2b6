#pragma once

#include <QString>
#include <optional>

#include "core/clock.h"
#include "store/local_data.h"
#include "store/local_store.h"

namespace vertavo {

inline constexpr char16_t unreadableBackedUpText[] =
    u"Saved data could not be read. A backup is kept beside data.json.";
inline constexpr char16_t unreadableNotBackedUpText[] =
    u"Saved data could not be read or backed up. History saving is disabled.";

// What the monitor starts with.
struct OpenedLocalData {
    LocalData data;
    std::optional<QString> storageError;
    // Set when an unreadable file could not be backed up: never save during this run.
    bool writesDisabled = false;
};

// "data-unreadable-<whole seconds since 1970>.json".
[[nodiscard]] QString backupFileName(WallTime now);

// The start-up opening: load; on failure keep defaults and copy the unreadable file aside
// under backupFileName(now) in the same folder (a copy never replaces an existing file). If
// even the copy fails, writes are disabled for the run.
[[nodiscard]] OpenedLocalData openLocalData(const LocalStore& store, WallTime now);

}  // namespace vertavo
