#include "platform/linux/file_camera_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/linux/installed_paths.h"

namespace vertavo {

OpenFileCamera loadFileCameraModule(std::string& error) {
    const std::filesystem::path program = programDirectory(&error);
    if (program.empty()) {
        return nullptr;
    }
    const std::filesystem::path module = (program / kFileCameraModulePath).lexically_normal();
    std::error_code failure;
    if (!std::filesystem::exists(module, failure)) {
        error = "the file camera is not installed (" + module.string() + " is missing)";
        return nullptr;
    }
    // Never closed (see the header).
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "the file camera cannot be loaded: " + std::string(::dlerror());
        return nullptr;
    }
    void* entry = ::dlsym(handle, kOpenFileCameraSymbol);
    if (entry == nullptr) {
        error = "the file camera module has no " + std::string(kOpenFileCameraSymbol);
        return nullptr;
    }
    return reinterpret_cast<OpenFileCamera>(
        entry);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

}  // namespace vertavo
