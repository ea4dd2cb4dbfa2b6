/*
 * Loads a program's module, runs its main and returns that exit status; if either the folder or
 * the entry point cannot be found, error holds the reason and is printed instead.
 */
#include "platform/linux/program_launcher.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/linux/installed_paths.h"
#include "platform/linux/library_thread_limits.h"
#include "platform/linux/module_entry.h"

namespace vertavo {

int runProgramModule(const char* name, int argc, char** argv) {
    std::string error;
    void* entry = nullptr;
    const std::filesystem::path modules = installedModuleDirectory(&error);
    if (!modules.empty()) {
        const LibraryThreadLimits limits = LibraryThreadLimits::apply();
        // Never closed: the program runs in it until the process ends.
        entry = moduleEntry(modules / (std::string(name) + ".so"), "its main module",
                            kProgramMainSymbol, error);
        // Restored after a failed load too, and before the program's main runs, so the limits
        // cover only the loading and the library constructors it triggers.
        limits.restore();
    }
    if (entry == nullptr) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return kExitNotInstalled;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): what dlsym found
    const auto programMain = reinterpret_cast<ProgramMain>(entry);
    return programMain(argc, argv);
}

}  // namespace vertavo
