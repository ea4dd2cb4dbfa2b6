#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "support/face_sequence.h"

namespace vertavo::testing {

// A camera recording for VERTAVO_CAMERA, written frame by frame as JPEG files into `folder`
// (frame-0000.jpg, …), since a whole recording would not fit in memory: each segment holds its
// pose for its number of seconds at `framesPerSecond`. Returns an error text, empty on success.
QString writeFaceRecording(const QString& folder, const std::vector<std::pair<Pose, int>>& segments,
                           int framesPerSecond);

}  // namespace vertavo::testing
