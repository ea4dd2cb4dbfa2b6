#pragma once

#include <QObject>
#include <QTimer>
#include <map>

#include "core/scheduler.h"

namespace vertavo {

// Waits on the Qt event loop of the calling thread with precise single-shot timers (Qt timers
// run on the monotonic clock). Pending waits die with the scheduler.
class QtScheduler final : public Scheduler {
  public:
    QtScheduler() = default;
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    Token wait(double seconds, std::function<void()> then) override;
    void cancel(Token token) override;

  private:
    Token next_ = 1;
    std::map<Token, QTimer*> timers_;
};

}  // namespace vertavo
