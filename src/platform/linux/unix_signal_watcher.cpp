#include "platform/linux/unix_signal_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>

namespace vertavo {

namespace {

// The handler may only touch these: a file descriptor and async-signal-safe calls.
std::atomic<int> writeFd{-1};
int readFd = -1;
std::map<int, struct sigaction> previousHandlers;

extern "C" void forwardSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = writeFd.load();
    if (fd >= 0) {
        // A full pipe means enough signals are already pending; dropping this one is fine.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

QVector<int> UnixSignalWatcher::defaultSignals() {
    return {SIGTERM, SIGINT};
}

UnixSignalWatcher::UnixSignalWatcher(QVector<int> signalNumbers, QObject* parent)
    : QObject(parent), signals_(std::move(signalNumbers)) {
    if (writeFd.load() >= 0) {
        return;  // another watcher holds the signals
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readFd = fds[0];
    writeFd.store(fds[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readFd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UnixSignalWatcher::readPending);
    active_ = true;
    for (int number : signals_) {
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        // One-shot: a second signal of the same kind ends the program at once, should the
        // orderly end hang.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        struct sigaction previous {};
        if (::sigaction(number, &action, &previous) == 0) {
            previousHandlers[number] = previous;
        } else {
            active_ = false;
        }
    }
}

UnixSignalWatcher::~UnixSignalWatcher() {
    if (notifier_ == nullptr) {
        return;
    }
    for (const auto& [number, previous] : previousHandlers) {
        ::sigaction(number, &previous, nullptr);
    }
    previousHandlers.clear();
    notifier_.reset();
    const int fd = writeFd.exchange(-1);
    ::close(fd);
    ::close(readFd);
    readFd = -1;
}

void UnixSignalWatcher::readPending() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t count = ::read(readFd, bytes, sizeof bytes);
        if (count <= 0) {
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            emit signalReceived(bytes[i]);
        }
    }
}

}  // namespace vertavo
