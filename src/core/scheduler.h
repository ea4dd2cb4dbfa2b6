#pragma once

#include <cstdint>
#include <functional>

namespace vertavo {

// Monotonic waits on the main thread, injected so timed sequences are tested without sleeping.
// A wait never runs its continuation inline, not even for 0 s: it runs on a later turn of the
// event loop, and it can be cancelled until then.
class Scheduler {
  public:
    using Token = std::uint64_t;

    virtual ~Scheduler() = default;

    // Calls `then` once `seconds` (>= 0) of monotonic time have passed.
    virtual Token wait(double seconds, std::function<void()> then) = 0;
    // Drops a wait that has not run yet; a finished or unknown token is ignored.
    virtual void cancel(Token token) = 0;
};

}  // namespace vertavo
