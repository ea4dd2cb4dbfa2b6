#pragma once

namespace vertavo {

// The programs (vertavo and the tools) are small executables that link only the C++ runtime. Their
// code is a module, <program>.so in the module folder (installedModuleDirectory), which they load
// with LibraryThreadLimits set, so that the libraries it links run their constructors under those
// limits. Nothing else comes early enough: a library linked to the executable itself runs its
// constructor before main(), and the C library puts back the environment it started with when it
// initialises, after the executable's own .preinit_array entries.

// The module's one exported function: the program's main().
using ProgramMain = int (*)(int argc, char** argv);
inline constexpr char kProgramMainSymbol[] = "vertavo_program_main";

// The exit status when the module cannot be found or loaded.
inline constexpr int kExitNotInstalled = 127;

// Loads `name`.so from the module folder with the limits set, puts the environment back and runs
// the module's main. When the module cannot be loaded, says why on standard error, as `name`.
int runProgramModule(const char* name, int argc, char** argv);

}  // namespace vertavo
