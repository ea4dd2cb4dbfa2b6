#pragma once

#include <string>

#include "camera/file_camera_module.h"

namespace vertavo {

// Loads the file camera module from beside the program (its folder, then
// kFileCameraModulePath). It stays loaded for the life of the process: the cameras it makes
// live in its code. On failure returns nullptr and sets `error` to a one-line message.
OpenFileCamera loadFileCameraModule(std::string& error);

}  // namespace vertavo
