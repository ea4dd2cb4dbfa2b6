#pragma once

#include <string>

#include "camera/file_camera_module.h"

namespace vertavo {

// Loads the file camera module from the program's module folder (installedModuleDirectory). It
// stays loaded for the life of the process: the cameras it makes live in its code. On failure
// returns nullptr and sets `error` to a one-line message.
OpenFileCamera loadFileCameraModule(std::string& error);

}  // namespace vertavo
