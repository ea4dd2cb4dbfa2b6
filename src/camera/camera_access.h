#pragma once

#include <functional>

namespace vertavo {

enum class CameraAuthorization { notDetermined, restricted, denied, authorized };

// Whether this user may use the camera, and the request for access.
class CameraAccess {
  public:
    virtual ~CameraAccess() = default;

    // Thread-safe; cheap enough for the main thread.
    [[nodiscard]] virtual CameraAuthorization authorizationStatus() const = 0;
    // Asks for access; `completion(granted)` may run on any thread, possibly before this returns.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
};

}  // namespace vertavo
