#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera_access.h"
#include "camera/capture_device_provider.h"
#include "camera/capture_session.h"
#include "core/clock.h"

namespace vertavo {

// The file camera (a video or an image folder in place of the camera) as a module the program
// loads only when asked. OpenCV's codecs and video I/O, which the program otherwise never maps,
// come with a second module that the first loads only for the inputs that need them.
struct FileCameraRequest {
    std::filesystem::path source;
    // Frames per second; default the video's own rate, 2 for a folder.
    std::optional<double> fps;
    // Frames play in real time on this clock, as a camera's would.
    std::shared_ptr<const Clock> realClock;
};

struct FileCamera {
    std::shared_ptr<CaptureDeviceProvider> devices;
    std::shared_ptr<CaptureSession> session;
    std::shared_ptr<CameraAccess> access;  // a file needs no permission
};

// Opens the source now; on failure returns false and sets `error` to a clear message.
using OpenFileCamera = bool (*)(const FileCameraRequest& request, FileCamera& camera,
                                std::string& error);

// The module's one exported function, an OpenFileCamera.
inline constexpr char kOpenFileCameraSymbol[] = "vertavo_open_file_camera";
// The module's file in the program's module folder (installedModuleDirectory).
inline constexpr char kFileCameraModuleName[] = "file-camera.so";

// The file camera's second module, beside the first: OpenCV's codecs and video I/O for image
// folders and videos other than Motion JPEG AVI, loaded only when such an input is opened. Its
// one exported function is an OpenCodecFrameSource.
inline constexpr char kFileCameraCodecsModuleName[] = "file-camera-codecs.so";
inline constexpr char kOpenCodecFrameSourceSymbol[] = "vertavo_open_codec_frame_source";
class FileFrameSource;
// As openCodecFrameSource (file_frame_source.h); the source is null on failure.
using OpenCodecFrameSource = void (*)(const std::filesystem::path& source, bool folder,
                                      std::string& error, std::unique_ptr<FileFrameSource>& opened);

}  // namespace vertavo
