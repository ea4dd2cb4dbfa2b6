#pragma once

#include "notch/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>

#include <optional>

namespace vertavo {

// The desktop's colour scheme and reduce-motion switch from the settings portal
// (org.freedesktop.portal.Settings: org.freedesktop.appearance color-scheme and
// reduced-motion), falling back to GNOME's org.gnome.desktop.interface enable-animations, read
// through the portal or, without one, with the gsettings tool. Reads are asynchronous: until
// the answers arrive, whenever nothing answers (no bus, no portal) and while the desktop states
// no preference, the scheme is `fallback` (the platform theme's) and motion is full. Later
// changes arrive through the portal's SettingChanged signal.
class PortalDesktopAppearance final : public DesktopAppearance {
    Q_OBJECT
  public:
    explicit PortalDesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     ColorScheme fallback = ColorScheme::light,
                                     QObject* parent = nullptr);

    [[nodiscard]] ColorScheme colorScheme() const override { return scheme_; }
    [[nodiscard]] bool reduceMotion() const override;

  signals:
    // Every read that was started has been answered (or has failed).
    void settled();

  private:
    Q_SLOT void onSettingChanged(const QString& group, const QString& key,
                                 const QDBusVariant& value);

    using Handler = void (PortalDesktopAppearance::*)(const QVariant& value, bool found);

    void read(const QString& group, const QString& key, Handler handler);
    void readGSettingsAnimations();
    void applyColorScheme(const QVariant& value, bool found);
    void applyReducedMotion(const QVariant& value, bool found);
    void applyPortalAnimations(const QVariant& value, bool found);
    void set(ColorScheme scheme, std::optional<bool> portalReduce, std::optional<bool> animations);
    void finishOne();

    QDBusConnection bus_;
    ColorScheme fallback_;
    ColorScheme scheme_;
    // The portal's own answer wins; GNOME's animation switch stands in when it has none.
    std::optional<bool> portalReduce_;
    std::optional<bool> animationsEnabled_;
    int pending_ = 0;
};

}  // namespace vertavo
