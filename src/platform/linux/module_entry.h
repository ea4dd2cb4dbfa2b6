#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vertavo {

// The entry point `symbol` of the module file `module`, or null with the reason in `error`, where
// `name` says what the module is. The module stays loaded for the life of the process: what it
// makes may outlive whoever asked for it.
inline void* moduleEntry(const std::filesystem::path& module, const std::string& name,
                         const char* symbol, std::string& error) {
    std::error_code failure;
    if (!std::filesystem::exists(module, failure)) {
        error = name + " is not installed (" + module.string() + " is missing)";
        return nullptr;
    }
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = name + " cannot be loaded: " + std::string(::dlerror());
        return nullptr;
    }
    void* entry = ::dlsym(handle, symbol);
    if (entry == nullptr) {
        error = "no " + std::string(symbol) + " in " + module.string();
    }
    return entry;
}

}  // namespace vertavo
