/*
 * Looks up the file camera module's entry point and returns it as a typed function pointer without
 * calling it. A null entry passes through the cast as null, so callers must test the result before
 * use.
 */
#include "platform/linux/file_camera_loader.h"

#include <filesystem>

#include "platform/linux/installed_paths.h"
#include "platform/linux/module_entry.h"

namespace vertavo {

OpenFileCamera loadFileCameraModule(std::string& error) {
    const std::filesystem::path modules = installedModuleDirectory(&error);
    if (modules.empty()) {
        return nullptr;
    }
    // Never closed (see the header).
    void* entry = moduleEntry(modules / kFileCameraModuleName, "the file camera",
                              kOpenFileCameraSymbol, error);
    return reinterpret_cast<OpenFileCamera>(
        entry);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

}  // namespace vertavo
