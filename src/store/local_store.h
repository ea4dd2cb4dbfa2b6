#pragma once

#include <QString>
#include <optional>

#include "store/local_data.h"

namespace vertavo {

// Outcome of LocalStore::load(): the data, or the description of why it could not be read.
struct LoadResult {
    std::optional<LocalData> data;
    QString error;

    [[nodiscard]] bool ok() const { return data.has_value(); }
};

// Reads and writes the data file as a whole; holds no cache and no open file.
class LocalStore {
  public:
    explicit LocalStore(QString filePath);

    // The user's file: <generic data folder>/Orvanta/data.json (~/.local/share/Orvanta/data.json).
    // Empty when the system reports no data folder.
    [[nodiscard]] static QString defaultFilePath();

    [[nodiscard]] const QString& filePath() const { return filePath_; }

    // No file gives LocalData() without error; a file that cannot be read or decoded fails
    // and nothing on disk changes.
    [[nodiscard]] LoadResult load() const;

    // Creates the folder if missing, then replaces the file atomically. Returns the error's
    // description on failure (the previous file stays intact), nothing on success.
    [[nodiscard]] std::optional<QString> save(const LocalData& data) const;

  private:
    QString filePath_;
};

}  // namespace vertavo
