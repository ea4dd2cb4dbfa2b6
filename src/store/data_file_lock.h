#pragma once

#include <QString>

namespace vertavo {

// Keeps a second process off the same data file, whichever way the two were started (no bus,
// no usable runtime folder, two sessions): an exclusive lock on "data.lock" beside the file,
// held until the process ends. The kernel lets go when the process dies, so nothing goes stale.
class DataFileLock {
  public:
    enum class Result {
        held,           // this process alone uses the data file
        heldElsewhere,  // another process holds it
        unavailable,    // no lock can be had here (a read-only folder): see error()
    };

    explicit DataFileLock(const QString& dataFile);
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    // Creates the data folder (owner only) when it is missing, then takes the lock.
    Result acquire();
    [[nodiscard]] const QString& error() const { return error_; }

  private:
    QString path_;
    int fd_ = -1;
    QString error_;
};

}  // namespace vertavo
