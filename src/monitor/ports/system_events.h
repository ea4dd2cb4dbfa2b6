#pragma once

#include <functional>

namespace vertavo {

// Power and session events the monitor pauses for.
enum class SystemEvent {
    willSleep,        // the machine is about to sleep: add "Computer asleep"
    didWake,          // the machine woke up: remove "Computer asleep"
    sessionInactive,  // the screen was locked or the session switched away: add "Screen locked"
    sessionActive,    // the session is in front and unlocked again: remove "Screen locked"
};

// Subscription to sleep, wake and session lock events. Observers are called on the thread that
// owns the source (the main thread for the desktop adapter), never from inside addObserver().
// A source may repeat an event (two services reporting the same lock); adding or removing a
// pause reason that is already in the asked-for state is harmless.
class SystemEvents {
  public:
    using Observer = std::function<void(SystemEvent)>;
    using Token = int;

    virtual ~SystemEvents() = default;

    // Registers an observer and returns a token for removeObserver(); tokens are never reused.
    virtual Token addObserver(Observer observer) = 0;
    // Unregisters; unknown or already removed tokens are ignored. After the call returns the
    // observer is never called again.
    virtual void removeObserver(Token token) = 0;
};

}  // namespace vertavo
