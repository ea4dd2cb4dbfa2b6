#pragma once

#include <filesystem>
#include <string>

namespace vertavo {

// Where the running program finds what was installed with it: the build and the installation
// both put bin/ beside share/vertavo and lib/vertavo.

// The folder holding the running program. Empty when it cannot be read; `error`, when given, then
// says why.
[[nodiscard]] std::filesystem::path programDirectory(std::string* error = nullptr);

// <program dir>/../share, where the program's data, icons and sound were installed. Empty when
// the program's folder cannot be read.
[[nodiscard]] std::filesystem::path installedShareDirectory();

// <share>/vertavo/models, the face detector's models. Empty when the program's folder cannot be
// read (the detector then falls back to Haar).
[[nodiscard]] std::filesystem::path installedModelDirectory();

// <program dir>/../lib/vertavo/modules, the parts the program loads only when it needs them. Empty
// when the program's folder cannot be read; `error`, when given, then says why.
[[nodiscard]] std::filesystem::path installedModuleDirectory(std::string* error = nullptr);

}  // namespace vertavo
