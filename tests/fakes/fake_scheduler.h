#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "core/scheduler.h"

namespace vertavo::testing {

// A scheduler whose time only moves in advance(). Time is kept in whole microseconds, so sums
// like 0.03 + 0.06 land exactly where a test expects them.
class FakeScheduler final : public Scheduler {
  public:
    Token wait(double seconds, std::function<void()> then) override {
        const Token token = next_++;
        const std::int64_t due = now_ + std::max<std::int64_t>(0, std::llround(seconds * 1e6));
        waits_.emplace(std::pair{due, token}, std::move(then));
        return token;
    }

    void cancel(Token token) override {
        for (auto it = waits_.begin(); it != waits_.end(); ++it) {
            if (it->first.second == token) {
                waits_.erase(it);
                return;
            }
        }
    }

    // Seconds since the scheduler was made.
    [[nodiscard]] double now() const { return static_cast<double>(now_) / 1e6; }
    [[nodiscard]] std::size_t pending() const { return waits_.size(); }

    // Runs every wait that falls due within `seconds` (0 runs the waits due now), earliest first
    // and in order of scheduling at equal times, with now() at each one's due time; waits
    // started meanwhile run too when they fall due in time.
    void advance(double seconds) { advanceTo(now() + seconds); }

    void advanceTo(double time) {
        const std::int64_t target = std::llround(time * 1e6);
        while (!waits_.empty() && waits_.begin()->first.first <= target) {
            runNext();
        }
        now_ = std::max(now_, target);
    }

    // Runs only the earliest pending wait, moving now() to its due time. False when none.
    bool runNext() {
        if (waits_.empty()) {
            return false;
        }
        auto first = waits_.begin();
        now_ = std::max(now_, first->first.first);
        std::function<void()> then = std::move(first->second);
        waits_.erase(first);
        then();
        return true;
    }

  private:
    std::int64_t now_ = 0;
    Token next_ = 1;
    std::map<std::pair<std::int64_t, Token>, std::function<void()>> waits_;
};

}  // namespace vertavo::testing
