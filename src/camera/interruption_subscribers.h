#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "camera/capture_session.h"

namespace vertavo {

// The interruption handlers a capture session keeps, for its subscribe and unsubscribe members.
// Thread-safe; notify() calls the handlers outside the lock, on the calling thread, so a handler
// may unsubscribe.
class InterruptionSubscribers {
  public:
    using Token = CaptureSession::SubscriptionToken;

    Token add(CaptureSession::InterruptionHandler handler) {
        std::lock_guard lock(mutex_);
        const Token token = next_++;
        handlers_.emplace(token, std::move(handler));
        return token;
    }

    void remove(Token token) {
        std::lock_guard lock(mutex_);
        handlers_.erase(token);
    }

    void notify(CaptureSession::Interruption kind) const {
        std::vector<CaptureSession::InterruptionHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [token, handler] : handlers_) {
                handlers.push_back(handler);
            }
        }
        for (const auto& handler : handlers) {
            handler(kind);
        }
    }

    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::map<Token, CaptureSession::InterruptionHandler> handlers_;
    Token next_ = 1;
};

}  // namespace vertavo
