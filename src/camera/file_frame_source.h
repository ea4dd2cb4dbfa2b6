#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "camera/capture_frame.h"

namespace vertavo {

// Where the file camera's frames come from, one after the other. Moving on converts nothing;
// the current frame reads and decodes only what it is asked for.
class FileFrameSource {
  public:
    virtual ~FileFrameSource() = default;

    // The frame rate the file states; absent for a folder or a video that states none.
    [[nodiscard]] virtual std::optional<double> ownFps() const = 0;
    // Images in the folder, or the video's own frame count (an estimate for some containers).
    [[nodiscard]] virtual std::size_t frameCount() const = 0;
    // Moves to the next frame; false at the end of the input.
    virtual bool advance() = 0;
    // The frame moved to last; valid until the next advance().
    [[nodiscard]] virtual CaptureFrame& current() = 0;
};

// Opens a video file or an image folder. A Motion JPEG or YUYV AVI file is read here, with the
// program's own JPEG decoder; image folders and every other video go to OpenCV's codecs
// (openCodecFrameSource). On failure returns nullptr and sets `error` to a clear message.
[[nodiscard]] std::unique_ptr<FileFrameSource> openFileFrameSource(
    const std::filesystem::path& source, bool folder, std::string& error);

// The frame sources that need OpenCV's image codecs and video I/O, with their hundreds of
// libraries. Tools and tests link them in; the file camera module loads them as a module of
// their own only when the input needs them.
[[nodiscard]] std::unique_ptr<FileFrameSource> openCodecFrameSource(
    const std::filesystem::path& source, bool folder, std::string& error);

}  // namespace vertavo
