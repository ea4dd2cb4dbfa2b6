#include "store/local_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "store/local_data_json.h"

namespace vertavo {

LocalStore::LocalStore(QString filePath) : filePath_(std::move(filePath)) {}

QString LocalStore::defaultFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty()) {
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("Orvanta/data.json"));
}

LoadResult LocalStore::load() const {
    if (filePath_.isEmpty() || !QFileInfo::exists(filePath_)) {
        return {LocalData(), {}};
    }
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt,
                QStringLiteral("Could not read %1: %2").arg(filePath_, file.errorString())};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt,
                QStringLiteral("Could not read %1: %2").arg(filePath_, file.errorString())};
    }
    QString problem;
    auto data = decodeLocalDataFile(bytes, &problem);
    if (!data) {
        return {std::nullopt, QStringLiteral("%1 is damaged: %2").arg(filePath_, problem)};
    }
    return {std::move(data), {}};
}

std::optional<QString> LocalStore::save(const LocalData& data) const {
    if (filePath_.isEmpty()) {
        return QStringLiteral("There is no folder for the data file.");
    }
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("The folder %1 could not be created.").arg(folder);
    }
    QString problem;
    const auto bytes = encodeLocalDataFile(data, &problem);
    if (!bytes) {
        return QStringLiteral("The data could not be encoded: %1").arg(problem);
    }
    // The bytes go to a temporary file that then replaces data.json, so a reader (or a crash)
    // never meets a half-written file.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 could not be written: %2").arg(filePath_, file.errorString());
    }
    if (file.write(*bytes) != bytes->size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2").arg(filePath_, reason);
    }
    if (!file.commit()) {
        return QStringLiteral("%1 could not be written: %2").arg(filePath_, file.errorString());
    }
    return std::nullopt;
}

}  // namespace vertavo
