#include "platform/linux/library_thread_limits.h"

#include <array>
#include <cstdlib>

namespace vertavo {
namespace {

// OpenBLAS reads its own variable before OMP_NUM_THREADS; libgomp (and OpenBLAS's OpenMP build
// through it) reads OMP_NUM_THREADS.
constexpr std::array<const char*, 2> kVariables = {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"};

}  // namespace

std::span<const char* const> LibraryThreadLimits::variables() {
    return kVariables;
}

LibraryThreadLimits LibraryThreadLimits::apply() {
    LibraryThreadLimits limits;
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): no threads yet
        limits.saved_.push_back(
            {name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        ::setenv(name, "1", 1);  // NOLINT(concurrency-mt-unsafe)
    }
    return limits;
}

void LibraryThreadLimits::restore() const {
    for (const Saved& saved : saved_) {
        if (saved.value) {
            ::setenv(saved.name, saved.value->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        } else {
            ::unsetenv(saved.name);  // NOLINT(concurrency-mt-unsafe)
        }
    }
}

}  // namespace vertavo
