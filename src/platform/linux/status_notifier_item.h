#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/tray_icon.h"
#include "platform/linux/tray_bus_types.h"

class QDBusServiceWatcher;
class QMenu;

namespace vertavo {

class DBusMenuExporter;

// The tray icon as a StatusNotifierItem of our own on the session bus, registered with the
// desktop's org.kde.StatusNotifierWatcher, with our QMenu exported as its dbusmenu. Unlike Qt's
// tray class it hands on the place a host sends with Activate(x, y), which is all a host tells
// of where its item is. It registers again when the watcher comes back (a panel restarting).
class StatusNotifierItem final : public QObject, public TrayIcon {
    Q_OBJECT

  public:
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";

    explicit StatusNotifierItem(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;
    // Puts the item on the bus and registers it with the watcher.
    void show() override;
    // A host never says where its item is.
    [[nodiscard]] QRect geometry() const override { return {}; }

    // The bus name the item is registered under.
    [[nodiscard]] QString serviceName() const { return service_; }
    [[nodiscard]] const TrayPixmaps& pixmaps() const { return pixmaps_; }
    [[nodiscard]] const TrayToolTip& toolTip() const { return toolTip_; }

    // The interface's calls, in its terms; the coordinates are the host's screen coordinates.
    void activate(int x, int y);
    void contextMenu(int x, int y);

  signals:
    void iconChanged();
    void toolTipChanged();

  private:
    void registerWithWatcher();

    QDBusConnection bus_;
    QString service_;
    QPointer<QMenu> menu_;
    DBusMenuExporter* exporter_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    TrayPixmaps pixmaps_;
    TrayToolTip toolTip_;
    bool shown_ = false;
    bool named_ = false;
};

}  // namespace vertavo
