#include "platform/linux/canberra_sound_player.h"

#include <canberra.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vertavo {

namespace {
const QString kRelativePath = QStringLiteral("vertavo/sounds/pop.wav");
}

CanberraSoundPlayer::CanberraSoundPlayer(QString soundFile) : soundFile_(std::move(soundFile)) {}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    if (context_ != nullptr) {
        ca_context_destroy(context_);
    }
}

QString CanberraSoundPlayer::defaultSoundFile() {
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QDir(QCoreApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("../share/") + kRelativePath);
        if (QFileInfo::exists(beside)) {
            return QDir::cleanPath(beside);
        }
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, kRelativePath);
}

void CanberraSoundPlayer::playReminderSound() {
    (void)play();
}

bool CanberraSoundPlayer::play() {
    if (soundFile_.isEmpty() || !QFileInfo(soundFile_).isFile()) {
        return false;
    }
    if (!contextTried_) {
        contextTried_ = true;
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
        } else {
            ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Vertavo",
                                    CA_PROP_APPLICATION_ID, "vertavo", nullptr);
        }
    }
    if (context_ == nullptr) {
        return false;
    }
    const QByteArray file = QFile::encodeName(soundFile_);
    return ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, file.constData(),
                           CA_PROP_MEDIA_ROLE, "event", CA_PROP_CANBERRA_CACHE_CONTROL, "never",
                           nullptr) == CA_SUCCESS;
}

}  // namespace vertavo
