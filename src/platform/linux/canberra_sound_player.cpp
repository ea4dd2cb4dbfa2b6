/*
 * Plays one WAV file through libcanberra. All players share a single lazily created context and
 * mark their sounds with their own id, so a player that goes away cancels only its own. Playing is
 * refused, without an error, when the file or the context is missing.
 */
#include "platform/linux/canberra_sound_player.h"

#include <canberra.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cstdint>

#include "core/app_identity.h"
#include "platform/linux/installed_paths.h"

namespace vertavo {

namespace {
const QString kRelativePath = QStringLiteral("vertavo/sounds/pop.wav");

// One context for the life of the process, never destroyed: destroying a context unloads its
// backend while the backend's playback thread may still be running a sound, which crashes.
ca_context* sharedContext() {
    // Initialised once, even with several threads calling. A failed creation is remembered as null
    // and not tried again.
    static ca_context* const context = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS) {
            return static_cast<ca_context*>(nullptr);
        }
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Vertavo", CA_PROP_APPLICATION_ID,
                                kApplicationId, nullptr);
        return made;
    }();
    return context;
}

std::uint32_t nextPlayerId() {
    static std::atomic<std::uint32_t> next{1};
    return next++;
}
}  // namespace

CanberraSoundPlayer::CanberraSoundPlayer(QString soundFile)
    : soundFile_(std::move(soundFile)), id_(nextPlayerId()) {}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    // Skipped when nothing was accepted, so destroying an unused player does not create the
    // context.
    if (played_) {
        ca_context_cancel(sharedContext(), id_);
    }
}

QString CanberraSoundPlayer::defaultSoundFile() {
    const std::filesystem::path share = installedShareDirectory();
    if (!share.empty()) {
        QString beside = QDir(QString::fromStdString(share.string())).filePath(kRelativePath);
        if (QFileInfo::exists(beside)) {
            return beside;
        }
    }
    // Gives an empty string when no data folder has the file, which play() turns into false.
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, kRelativePath);
}

void CanberraSoundPlayer::playReminderSound() {
    (void)play();
}

bool CanberraSoundPlayer::play() {
    if (soundFile_.isEmpty() || !QFileInfo(soundFile_).isFile()) {
        return false;
    }
    ca_context* context = sharedContext();
    if (context == nullptr) {
        return false;
    }
    // Kept in a variable so that the pointer from constData() stays valid during the call.
    const QByteArray file = QFile::encodeName(soundFile_);
    const bool accepted =
        ca_context_play(context, id_, CA_PROP_MEDIA_FILENAME, file.constData(), CA_PROP_MEDIA_ROLE,
                        "event", CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr) == CA_SUCCESS;
    // Stays true after a later failure, since an earlier sound may still need cancelling.
    played_ = played_ || accepted;
    return accepted;
}

}  // namespace vertavo
