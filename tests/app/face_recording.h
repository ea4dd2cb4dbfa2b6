#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "support/face_sequence.h"

namespace vertavo::testing {

// A camera's rate for recordings: the 0.5 s sampling then admits a frame at most 1/15 s late.
inline constexpr int kRecordingFramesPerSecond = 15;

// Why the whole-path tests cannot run here (the test photo or the face model missing); empty
// when both are there.
QString faceAssetsMissing();

// Writes a Motion-JPEG AVI of the test photo's face, the poses in turn for their seconds each,
// as the file camera plays it. Returns an error text, empty on success.
QString writeFaceRecording(const QString& file, const std::vector<std::pair<Pose, int>>& segments,
                           int framesPerSecond = kRecordingFramesPerSecond);

}  // namespace vertavo::testing
