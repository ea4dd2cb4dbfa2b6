#include "camera/file_camera_module.h"

#include <type_traits>

#include "camera/file_capture_session.h"

namespace vertavo {
namespace {

class FileCameraAccess final : public CameraAccess {
  public:
    [[nodiscard]] CameraAuthorization authorizationStatus() const override {
        return CameraAuthorization::authorized;
    }
    void requestAccess(std::function<void(bool)> completion) override { completion(true); }
};

bool openFileCamera(const FileCameraRequest& request, FileCamera& camera, std::string& error) {
    FileCaptureSession::Options options;
    options.source = request.source;
    options.fps = request.fps;
    options.pacing = FileCaptureSession::Pacing::realTime;
    options.realClock = request.realClock;
    // Asked for frames as a real camera is, so that the queue wakes as often as it would.
    options.deliveryFps = kLeastCameraFramesPerSecond;
    auto session = FileCaptureSession::create(std::move(options), error);
    if (!session) {
        return false;
    }
    camera = FileCamera{session->devices(), session, std::make_shared<FileCameraAccess>()};
    return true;
}

}  // namespace
}  // namespace vertavo

extern "C" __attribute__((visibility("default"))) bool vertavo_open_file_camera(
    const vertavo::FileCameraRequest& request, vertavo::FileCamera& camera, std::string& error) {
    return vertavo::openFileCamera(request, camera, error);
}
// The loader calls it through this type.
static_assert(std::is_same_v<decltype(&vertavo_open_file_camera), vertavo::OpenFileCamera>);
