// The file camera's codecs module: the frame sources that need OpenCV's codecs and video I/O.
#include <type_traits>

#include "camera/file_camera_module.h"
#include "camera/file_frame_source.h"

extern "C" __attribute__((visibility("default"))) void vertavo_open_codec_frame_source(
    const std::filesystem::path& source, bool folder, std::string& error,
    std::unique_ptr<vertavo::FileFrameSource>& opened) {
    opened = vertavo::openCodecFrameSource(source, folder, error);
}
// The file camera module calls it through this type.
static_assert(
    std::is_same_v<decltype(&vertavo_open_codec_frame_source), vertavo::OpenCodecFrameSource>);
