#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vertavo {

// Keeps the libraries the programs link from starting worker pools of their own when they load.
// OpenCV's core brings BLAS and LAPACK, and on many desktops those are OpenBLAS: its pthread build
// starts one thread per core in its constructor, where they spin before they sleep; its OpenMP
// build, like libgomp itself, sizes its pool from OMP_NUM_THREADS. The programs' work runs on the
// main thread, the camera queue and Qt's own threads and asks none of these for help, so each
// variable is set to one while the libraries load, and the user's own values are put back before
// the program starts anything that could hand its environment on.
class LibraryThreadLimits {
  public:
    // The variables set, each to "1".
    [[nodiscard]] static std::span<const char* const> variables();

    // Sets the variables, remembering what the environment held.
    [[nodiscard]] static LibraryThreadLimits apply();

    // Puts the environment back as it was before apply(): a variable that was unset is unset
    // again. The environment is not safe to change once threads run: call this before any starts.
    void restore() const;

  private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved_;
};

}  // namespace vertavo
