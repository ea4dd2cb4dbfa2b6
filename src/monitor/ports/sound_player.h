#pragma once

namespace vertavo {

// The short "pop" played once per reminder.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;

    // Starts playing and returns at once. A sound that cannot be found or played is silently
    // skipped: no error, no text, no retry.
    virtual void playReminderSound() = 0;
};

}  // namespace vertavo
