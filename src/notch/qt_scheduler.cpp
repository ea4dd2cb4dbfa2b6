/*
 * Runs each wait on its own single-shot QTimer, kept in a map by token until it fires or is
 * cancelled, so a token missing from the map has nothing left to stop.
 */
#include "notch/qt_scheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vertavo {

QtScheduler::~QtScheduler() {
    for (auto& [token, timer] : timers_) {
        delete timer;
    }
}

Scheduler::Token QtScheduler::wait(double seconds, std::function<void()> then) {
    const Token token = next_++;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Negative, infinite or NaN input becomes 0 ms; 0.28 s becomes 280 ms.
    const double milliseconds = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
    timer->setInterval(std::chrono::milliseconds(std::llround(milliseconds)));
    QObject::connect(timer, &QTimer::timeout, timer, [this, token, then = std::move(then)]() {
        // Forget the timer before continuing: the continuation may start the next wait.
        auto found = timers_.find(token);
        if (found == timers_.end()) {
            return;
        }
        // Not deleted directly: this lambda, with the continuation inside it, belongs to the
        // timer's connection and is still running.
        found->second->deleteLater();
        timers_.erase(found);
        then();
    });
    timers_.emplace(token, timer);
    timer->start();
    return token;
}

void QtScheduler::cancel(Token token) {
    auto found = timers_.find(token);
    if (found == timers_.end()) {
        return;
    }
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

}  // namespace vertavo
