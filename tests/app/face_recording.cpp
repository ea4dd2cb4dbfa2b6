/*
 * Supplies the whole-path tests with their camera input: one function checks that the photo and
 * the face model are on disk, the other renders poses into a video file.
 */
#include "app/face_recording.h"

#include <opencv2/videoio.hpp>

#include <filesystem>

#include "camera/blaze_face_detector.h"

namespace vertavo::testing {

QString faceAssetsMissing() {
    const std::filesystem::path photo = testPhotosDirectory() / "astronaut.png";
    const std::filesystem::path model =
        std::filesystem::path(VERTAVO_SHARE_DIR) / "models" / BlazeFaceDetector::modelFileName;
    for (const auto& file : {photo, model}) {
        if (!std::filesystem::exists(file)) {
            return QString::fromStdString(file.string()) +
                   QStringLiteral(" is missing: run scripts/setup");
        }
    }
    return {};
}

QString writeFaceRecording(const QString& file, const std::vector<std::pair<Pose, int>>& segments,
                           int framesPerSecond) {
    // The size must equal that of the composed frames, as OpenCV does not write frames of another
    // size.
    cv::VideoWriter writer(
        file.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), framesPerSecond,
        cv::Size(FaceSequenceComposer::frameWidth, FaceSequenceComposer::frameHeight));
    if (!writer.isOpened()) {
        return QStringLiteral("cannot write ") + file;
    }
    FaceSequenceComposer composer;
    for (const auto& [pose, seconds] : segments) {
        // A segment of 2 s at 15 frames per second gives 30 frames; one of 0 s adds none.
        for (int i = 0; i < seconds * framesPerSecond; ++i) {
            writer.write(composer.compose(pose));
        }
    }
    return {};
}

}  // namespace vertavo::testing
