#pragma once

#include <QString>

#include <cstdint>

#include "monitor/ports/sound_player.h"

namespace vertavo {

// Plays the reminder pop (a small WAV file of our own) through the desktop's event-sound
// library, which also honours the desktop's event-sound setting. Failures stay silent.
class CanberraSoundPlayer final : public SoundPlayer {
  public:
    // `soundFile`: the WAV to play; the installed pop sound by default.
    explicit CanberraSoundPlayer(QString soundFile = defaultSoundFile());
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void playReminderSound() override;
    // Starts the sound; true when it was accepted for playing.
    bool play();

    // share/vertavo/sounds/pop.wav beside the program's bin/ folder, else in the data folders.
    [[nodiscard]] static QString defaultSoundFile();

  private:
    QString soundFile_;
    // Tags this player's sounds in the shared context, so its own can be cancelled.
    std::uint32_t id_;
    bool played_ = false;
};

}  // namespace vertavo
