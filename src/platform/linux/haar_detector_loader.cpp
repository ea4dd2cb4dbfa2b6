/*
 * Gets a face detector out of a separately loaded module. The first function finds the installed
 * module folder and hands over to the second, which looks up the entry point, calls it and returns
 * what it made.
 */
#include "platform/linux/haar_detector_loader.h"

#include "camera/haar_face_detector_module.h"
#include "platform/linux/installed_paths.h"
#include "platform/linux/module_entry.h"

namespace vertavo {

std::unique_ptr<FaceDetector> loadHaarDetectorModule(std::string& error) {
    const std::filesystem::path modules = installedModuleDirectory(&error);
    if (modules.empty()) {
        return nullptr;
    }
    return loadHaarDetectorModuleFrom(modules, error);
}

std::unique_ptr<FaceDetector> loadHaarDetectorModuleFrom(
    const std::filesystem::path& moduleDirectory, std::string& error) {
    // Never closed (see the header).
    void* entry = moduleEntry(moduleDirectory / kHaarDetectorModuleName,
                              "the Haar fallback detector", kLoadHaarDetectorSymbol, error);
    if (entry == nullptr) {
        return nullptr;
    }
    const auto load =
        reinterpret_cast<LoadHaarDetectorEntry>(entry);  // NOLINT(*-pro-type-reinterpret-cast)
    // The entry point hands its detector back through this reference; if it sets none, the caller
    // gets null.
    std::unique_ptr<FaceDetector> detector;
    load(error, detector);
    return detector;
}

}  // namespace vertavo
