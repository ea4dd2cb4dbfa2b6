#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

namespace vertavo::testing {

// Drives every Qt animation of the process by hand, so animated drawing is tested at exact
// moments without waiting.
class ManualAnimationDriver final : public QAnimationDriver {
  public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }
    ManualAnimationDriver(const ManualAnimationDriver&) = delete;
    ManualAnimationDriver& operator=(const ManualAnimationDriver&) = delete;

    qint64 elapsed() const override { return now_; }

    // Lets freshly started animations register (they start on the tick after the queued start),
    // then moves time on by `ms`.
    void advanceBy(qint64 ms) {
        QCoreApplication::processEvents();
        advance();
        QCoreApplication::processEvents();
        now_ += ms;
        advance();
        QCoreApplication::processEvents();
    }

  private:
    qint64 now_ = 0;
};

}  // namespace vertavo::testing
