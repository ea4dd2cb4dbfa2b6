#pragma once

#include <QString>

#include "monitor/ports/sound_player.h"

struct ca_context;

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
    ca_context* context_ = nullptr;
    bool contextTried_ = false;
};

}  // namespace vertavo
