#include "app/face_recording.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

namespace vertavo::testing {

QString writeFaceRecording(const QString& folder, const std::vector<std::pair<Pose, int>>& segments,
                           int framesPerSecond) {
    const std::filesystem::path directory(folder.toStdString());
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        return QStringLiteral("cannot create %1: %2")
            .arg(folder, QString::fromStdString(error.message()));
    }
    FaceSequenceComposer composer;
    int index = 0;
    for (const auto& [pose, seconds] : segments) {
        for (int i = 0; i < seconds * framesPerSecond; ++i, ++index) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04d.jpg", index);
            if (!cv::imwrite((directory / name).string(), composer.compose(pose))) {
                return QStringLiteral("cannot write ") +
                       QString::fromStdString((directory / name).string());
            }
        }
    }
    return {};
}

}  // namespace vertavo::testing
