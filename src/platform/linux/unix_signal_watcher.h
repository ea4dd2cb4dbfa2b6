#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QVector>
#include <memory>

namespace vertavo {

// Turns termination signals (SIGTERM, SIGINT by default) into a Qt signal on the thread that
// created the watcher, so the program can save and leave through its event loop. The signal
// handler only writes the signal number to a pipe; everything else runs later on that thread.
// Each signal is caught once: a second one of the same kind takes its default effect (ends the
// program), in case the orderly end hangs. One watcher may exist at a time; its destruction
// restores the previous handlers.
class UnixSignalWatcher final : public QObject {
    Q_OBJECT

  public:
    explicit UnixSignalWatcher(QVector<int> signalNumbers = defaultSignals(),
                               QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

    // False when the pipe or a handler could not be set up (then no signal is turned over).
    [[nodiscard]] bool isActive() const { return active_; }

    [[nodiscard]] static QVector<int> defaultSignals();

  signals:
    void signalReceived(int signalNumber);

  private:
    void readPending();

    QVector<int> signals_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool active_ = false;
};

}  // namespace vertavo
