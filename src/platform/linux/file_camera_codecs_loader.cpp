// Part of the file camera module: OpenCV's codecs come from the codecs module beside it, loaded
// the first time an input needs them.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "camera/file_camera_module.h"
#include "camera/file_frame_source.h"
#include "platform/linux/module_entry.h"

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
    void* entry =
        moduleEntry(module, "the file camera's codecs module", kOpenCodecFrameSourceSymbol, error);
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
