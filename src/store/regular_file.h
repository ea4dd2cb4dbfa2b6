#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <cstddef>
#include <optional>

namespace vertavo {

// Reading and copying files that someone else may have put in our way: nothing here blocks on
// a FIFO or a device, and nothing reads without a bound.

// What readRegularFile() found.
struct FileBytes {
    std::optional<QByteArray> bytes;
    QString error;  // set when `bytes` is empty: a plain sentence naming the file
};

// Reads `path` whole when it is a regular file (a link to one counts) of at most `maxBytes`.
// The file is opened without blocking, so a FIFO or a device in its place fails at once.
[[nodiscard]] FileBytes readRegularFile(const QString& path, qint64 maxBytes);

// Writes all of `size` bytes to `fd`, going on after a short write (which is how a full disk or
// the file size limit first shows); 0, or the errno value of the write that failed.
[[nodiscard]] int writeAll(int fd, const char* data, std::size_t size);

// Copies the regular file `from` to the new file `to` (never replacing one) with `mode`, and
// syncs it. Returns false, leaving no `to` behind, when either step fails.
[[nodiscard]] bool copyRegularFile(const QString& from, const QString& to,
                                   QFileDevice::Permissions mode);

}  // namespace vertavo
