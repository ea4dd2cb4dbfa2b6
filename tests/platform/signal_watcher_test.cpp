// Termination signals become a Qt signal on the main thread.
#include <csignal>

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QThread>

#include "platform/linux/unix_signal_watcher.h"

namespace vertavo {
namespace {

TEST(UnixSignalWatcherTest, TermAndIntArriveOnTheWatchersThread) {
    UnixSignalWatcher watcher;
    ASSERT_TRUE(watcher.isActive());
    QThread* receivedOn = nullptr;
    QObject::connect(&watcher, &UnixSignalWatcher::signalReceived,
                     [&](int) { receivedOn = QThread::currentThread(); });
    QSignalSpy spy(&watcher, &UnixSignalWatcher::signalReceived);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(spy.wait(5000));
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(spy.count() == 2 || spy.wait(5000));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
    EXPECT_EQ(receivedOn, QThread::currentThread());
    // Caught once: a second signal would end the program, should the orderly end hang.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);

    UnixSignalWatcher second;
    EXPECT_FALSE(second.isActive()) << "one watcher holds the signals";
}

TEST(UnixSignalWatcherTest, EndingTheWatcherRestoresThePreviousHandlers) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &saved), 0);
    {
        UnixSignalWatcher watcher;
        ASSERT_TRUE(watcher.isActive());
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGTERM, &saved, nullptr);
    // A new watcher works again after the first one ended.
    UnixSignalWatcher again;
    EXPECT_TRUE(again.isActive());
}

}  // namespace
}  // namespace vertavo
