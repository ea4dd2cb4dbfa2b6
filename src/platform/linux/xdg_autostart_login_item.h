#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "monitor/ports/login_item.h"

namespace vertavo {

// Opening at login through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/vertavo.desktop
// (~/.config when the variable is unset or not absolute). Registering writes the entry with an
// Exec line that starts `program`; unregistering removes it, or hides an entry installed for
// all users ($XDG_CONFIG_DIRS, /etc/xdg by default) with Hidden=true. The item is enabled when
// the entry that applies exists and is neither hidden nor switched off.
class XdgAutostartLoginItem final : public LoginItem {
  public:
    // `program`: absolute path of the installed program; the running program by default.
    explicit XdgAutostartLoginItem(QString program = {});

    [[nodiscard]] LoginItemStatus status() const override;
    [[nodiscard]] std::optional<std::string> registerItem() override;
    [[nodiscard]] std::optional<std::string> unregisterItem() override;

    // The user's entry file.
    [[nodiscard]] static QString userEntryPath();
    // Entries installed for all users, most important first.
    [[nodiscard]] static QStringList systemEntryPaths();

    // One program path as an Exec argument: quoted when it holds a reserved character, then
    // escaped as a desktop-entry string value. Nothing when the path cannot be written safely
    // (empty, relative, or holding control characters).
    [[nodiscard]] static std::optional<QString> execArgument(const QString& path);

  private:
    QString program_;
};

}  // namespace vertavo
