// Part of the file camera module: OpenCV's codecs come from the codecs module beside it, loaded
// the first time an input needs them.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "camera/file_camera_module.h"
#include "camera/file_frame_source.h"

namespace vertavo {
namespace {

// The codecs module's entry point, or null with the reason in `error`. Never closed: the frames
// it makes live as long as their session.
OpenCodecFrameSource loadCodecs(std::string& error) {
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&loadCodecs),  // NOLINT
                 &self) == 0 ||
        self.dli_fname == nullptr) {
        error = "cannot find the file camera module's own folder";
        return nullptr;
    }
    const std::filesystem::path module =
        std::filesystem::path(self.dli_fname).parent_path() / kFileCameraCodecsModuleName;
    std::error_code failure;
    if (!std::filesystem::exists(module, failure)) {
        error = "the file camera's codecs are not installed (" + module.string() + " is missing)";
        return nullptr;
    }
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "the file camera's codecs cannot be loaded: " + std::string(::dlerror());
        return nullptr;
    }
    void* entry = ::dlsym(handle, kOpenCodecFrameSourceSymbol);
    if (entry == nullptr) {
        error =
            "the file camera's codecs module has no " + std::string(kOpenCodecFrameSourceSymbol);
        return nullptr;
    }
    return reinterpret_cast<OpenCodecFrameSource>(entry);  // NOLINT
}

}  // namespace

std::unique_ptr<FileFrameSource> openCodecFrameSource(const std::filesystem::path& source,
                                                      bool folder, std::string& error) {
    static std::mutex mutex;
    static OpenCodecFrameSource open = nullptr;
    static std::string loadError;
    {
        std::lock_guard lock(mutex);
        if (open == nullptr && loadError.empty()) {
            open = loadCodecs(loadError);
        }
    }
    if (open == nullptr) {
        error = "Cannot play " + source.string() + ": " + loadError + ".";
        return nullptr;
    }
    std::unique_ptr<FileFrameSource> opened;
    open(source, folder, error, opened);
    return opened;
}

}  // namespace vertavo
