/*
 * Derives the installation's folders from where the running executable lies, not from fixed paths.
 * The other functions build on programDirectory() and pass its empty result on.
 */
#include "platform/linux/installed_paths.h"

#include <system_error>

namespace vertavo {

std::filesystem::path programDirectory(std::string* error) {
    std::error_code failure;
    // With the error_code argument a failure is reported here instead of thrown.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) {
        if (error != nullptr) {
            *error = "cannot find the program's own folder: " + failure.message();
        }
        return {};
    }
    return program.parent_path();
}

std::filesystem::path installedShareDirectory() {
    const std::filesystem::path program = programDirectory();
    // Joining onto an empty path would give "../share", relative to the working directory.
    if (program.empty()) {
        return {};
    }
    // Resolved as text, without touching the disk: /opt/app/bin/../share becomes /opt/app/share.
    return (program / ".." / "share").lexically_normal();
}

std::filesystem::path installedModelDirectory() {
    const std::filesystem::path share = installedShareDirectory();
    return share.empty() ? share : share / "vertavo" / "models";
}

std::filesystem::path installedModuleDirectory(std::string* error) {
    const std::filesystem::path program = programDirectory(error);
    if (program.empty()) {
        return {};
    }
    return (program / ".." / "lib" / "vertavo" / "modules").lexically_normal();
}

}  // namespace vertavo
