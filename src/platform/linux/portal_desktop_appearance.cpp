/*
 * Merges answers from the settings portal and the gsettings tool into one colour scheme and one
 * reduce-motion value. The constructor starts the reads, the apply methods interpret the answers,
 * and set() stores them and emits changed() only if a visible result differs. Motion is a chain:
 * the reduced-motion key, then the animation switch through the portal, then gsettings, each asked
 * only when the one before gave nothing usable. pending_ counts the reads under way, and settled()
 * follows when it falls back to zero.
 */
#include "platform/linux/portal_desktop_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>

namespace vertavo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString animationsKey = QStringLiteral("enable-animations");
// A desktop that does not answer within this time is taken as silent.
constexpr int callTimeoutMs = 2000;

// The portal wraps values in variants (Read even twice); peel them off.
QVariant unwrap(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

// Strict about the type: QVariant would convert numbers and text as well, and a value of the wrong
// type has to count as no answer.
std::optional<bool> asBool(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<bool>()) {
        return value.toBool();
    }
    return std::nullopt;
}

// toUInt() also turns true and the text "1" into 1, so those two types are refused explicitly.
std::optional<uint> asUnsigned(const QVariant& value) {
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || value.metaType() == QMetaType::fromType<bool>() ||
        value.metaType() == QMetaType::fromType<QString>()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QDBusConnection bus, ColorScheme fallback,
                                                 QObject* parent)
    : DesktopAppearance(parent), bus_(std::move(bus)), fallback_(fallback), scheme_(fallback) {
    if (bus_.isConnected()) {
        // The slot's argument type must be known by name before the connection is made.
        qRegisterMetaType<QDBusVariant>();
        // Subscribed before the reads are sent, so that a change made while they are under way is
        // not missed.
        bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                     this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        read(appearanceGroup, colorSchemeKey, &PortalDesktopAppearance::applyColorScheme);
        read(appearanceGroup, reducedMotionKey, &PortalDesktopAppearance::applyReducedMotion);
    } else {
        readGSettingsAnimations();
    }
    // Nothing was started: there is no bus and no gsettings tool. The signal is queued because
    // nobody can be connected to it while the constructor still runs.
    if (pending_ == 0) {
        QMetaObject::invokeMethod(this, &PortalDesktopAppearance::settled, Qt::QueuedConnection);
    }
}

// A portal answer decides even when it is false: with animations off as well, motion stays full.
// An unknown animation switch also means full motion.
bool PortalDesktopAppearance::reduceMotion() const {
    if (portalReduce_) {
        return *portalReduce_;
    }
    return animationsEnabled_.has_value() && !*animationsEnabled_;
}

void PortalDesktopAppearance::read(const QString& group, const QString& key, Handler handler) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << group << key;
    ++pending_;
    // Owned by this object, so an answer still outstanding when it is destroyed calls no handler.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handler](QDBusPendingCallWatcher* finished) {
                const QDBusMessage reply = finished->reply();
                finished->deleteLater();
                const bool found =
                    reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
                (this->*handler)(found ? unwrap(reply.arguments().constFirst()) : QVariant(),
                                 found);
                // Comes after the handler, which may start the next read of the chain: pending_
                // then goes 1, 2, 1 and never touches 0 too early.
                finishOne();
            });
}

// Without the tool nothing is counted, and settling is left to the caller: finishOne() after a
// portal reply, or the constructor's own check.
void PortalDesktopAppearance::readGSettingsAnimations() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty()) {
        return;
    }
    ++pending_;
    auto* process = new QProcess(this);
    process->setProgram(tool);
    process->setArguments({QStringLiteral("get"), gnomeInterfaceGroup, animationsKey});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                const QByteArray answer = process->readAllStandardOutput().trimmed();
                // Any other output, a crash or a failing exit code leaves the animation switch as
                // it was.
                if (status == QProcess::NormalExit && exitCode == 0 &&
                    (answer == "true" || answer == "false")) {
                    set(scheme_, portalReduce_, answer == "true");
                }
                finishOne();
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // finished() never comes for a process that did not start, so the read is counted off
        // here. Other errors, such as a crash, are still followed by finished(); counting them
        // here too would lower pending_ twice.
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            finishOne();
        }
    });
    process->start();
}

void PortalDesktopAppearance::applyColorScheme(const QVariant& value, bool found) {
    if (!found) {
        return;
    }
    // 1 asks for dark, 2 for light; 0 (no preference) leaves it to the platform theme.
    const auto number = asUnsigned(value);
    if (number) {
        const ColorScheme scheme = *number == 1   ? ColorScheme::dark
                                   : *number == 2 ? ColorScheme::light
                                                  : fallback_;
        set(scheme, portalReduce_, animationsEnabled_);
    }
}

void PortalDesktopAppearance::applyReducedMotion(const QVariant& value, bool found) {
    const auto number = found ? asUnsigned(value) : std::nullopt;
    // Any number ends the chain. 0 is stored as an answer of false, which then outranks the
    // animation switch.
    if (number) {
        set(scheme_, *number == 1, animationsEnabled_);
        return;
    }
    // The portal does not know the key: ask for GNOME's animation switch instead.
    read(gnomeInterfaceGroup, animationsKey, &PortalDesktopAppearance::applyPortalAnimations);
}

void PortalDesktopAppearance::applyPortalAnimations(const QVariant& value, bool found) {
    const auto enabled = found ? asBool(value) : std::nullopt;
    if (enabled) {
        set(scheme_, portalReduce_, *enabled);
        return;
    }
    readGSettingsAnimations();
}

// Settings other than these three are ignored. A value of the wrong type keeps the last state and,
// unlike in applyReducedMotion(), starts no fallback read.
void PortalDesktopAppearance::onSettingChanged(const QString& group, const QString& key,
                                               const QDBusVariant& value) {
    const QVariant plain = unwrap(value.variant());
    if (group == appearanceGroup && key == colorSchemeKey) {
        applyColorScheme(plain, true);
    } else if (group == appearanceGroup && key == reducedMotionKey) {
        if (const auto number = asUnsigned(plain)) {
            set(scheme_, *number == 1, animationsEnabled_);
        }
    } else if (group == gnomeInterfaceGroup && key == animationsKey) {
        if (const auto enabled = asBool(plain)) {
            set(scheme_, portalReduce_, *enabled);
        }
    }
}

// Callers pass the current value for whatever they leave alone. Motion is compared by its outcome:
// once the portal has said false, animations going from on to off emits nothing. The fields are
// written before the signal, so listeners read the new state.
void PortalDesktopAppearance::set(ColorScheme scheme, std::optional<bool> portalReduce,
                                  std::optional<bool> animations) {
    const bool wasReduced = reduceMotion();
    const ColorScheme wasScheme = scheme_;
    scheme_ = scheme;
    portalReduce_ = portalReduce;
    animationsEnabled_ = animations;
    if (wasScheme != scheme_ || wasReduced != reduceMotion()) {
        emit changed();
    }
}

void PortalDesktopAppearance::finishOne() {
    if (--pending_ == 0) {
        emit settled();
    }
}

}  // namespace vertavo
